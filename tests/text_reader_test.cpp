// The lexical rules of the text reader: integer and real tokens, lines, line
// skips and the end-of-line test, fed through real files.
#include "files/text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "files/platform.h"
#include "files/status.h"
#include "files/text_file.h"
#include "tests/support/in_process.h"

namespace {
// Every allocation of the test process, so that a span of reads can show it
// made none.
std::size_t Allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++Allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Not inlined: where the compiler sees free() meet a new-expression it warns of a mismatch.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace grader::testing {
namespace {

using namespace std::literals;

// The end-of-data mark.
const std::string CtrlZ = "\x1A";
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
// The last bit of a real result is the implementation's choice.
constexpr long double LastBits = 4 * std::numeric_limits<long double>::epsilon();

// A clear status and the real system calls around every test.
class TextReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Calls() = platform::RealCalls();
    TakeIoStatus();
  }
  void TearDown() override {
    platform::Calls() = platform::RealCalls();
    TakeIoStatus();
  }
};

// ---- Replaced reads: short reads, reads refused at a place in the file, and
// a log of every read of the system.

struct SystemRead {
  std::uint64_t Offset;  // where the read began
  unsigned long Asked;
  long Got;
};
constexpr std::uint64_t NoPlace = ~std::uint64_t{0};
std::size_t FillLimit = 0;          // when not 0, a read gets at most this many bytes
std::uint64_t RefusedAt = NoPlace;  // a read that would reach this byte is refused
std::vector<SystemRead> ReadLog;    // reserved ahead, so that logging allocates nothing

long FakeRead(int handle, void* buffer, unsigned long count) {
  const auto offset = static_cast<std::uint64_t>(::lseek(handle, 0, SEEK_CUR));
  long got = -1;
  if (RefusedAt != NoPlace && offset <= RefusedAt && RefusedAt - offset < count) {
    errno = EIO;
  } else {
    got = platform::RealCalls().Read(handle, buffer,
                                     FillLimit != 0 && count > FillLimit ? FillLimit : count);
  }
  if (ReadLog.size() < ReadLog.capacity()) ReadLog.push_back({offset, count, got});
  return got;
}

// Puts FakeRead in place for its lifetime, then the real calls back.
class FakeReads {
 public:
  FakeReads(std::size_t fillLimit, std::uint64_t refusedAt) {
    FillLimit = fillLimit;
    RefusedAt = refusedAt;
    ReadLog.clear();
    ReadLog.reserve(4096);
    platform::Calls().Read = FakeRead;
  }
  ~FakeReads() {
    platform::Calls() = platform::RealCalls();
    RefusedAt = NoPlace;
  }
  FakeReads(const FakeReads&) = delete;
  FakeReads& operator=(const FakeReads&) = delete;
};

// The status a refused fill leaves, as the file layer numbers the failure.
std::int16_t RefusalStatus() {
  return platform::StatusFromErrno(EIO);
}

// ---- Layouts: the same bytes behind a front line of every length, so that
// each byte of them meets the end of a fill once, behind front lines that
// bring them to the end of a block read from the system, and read in fills
// of one byte each.

// Calls `check` on a reader that stands at the first byte of `bytes`.
void ForEachLayout(const std::string& bytes, const std::function<void(TextReader&)>& check) {
  for (std::size_t pad = 0; pad < TextBufferSize; ++pad) {
    SCOPED_TRACE("front line of " + std::to_string(pad) + " bytes");
    ReaderOn on(std::string(pad, 'p') + "\r\n" + bytes);
    SkipLine(on.Reader());
    ASSERT_EQ(TakeIoStatus(), 0);
    check(on.Reader());
  }
  // The same bytes across the end of the first block read from the system.
  for (const std::size_t before : {1u, 2u, 5u, 127u}) {
    SCOPED_TRACE(std::to_string(before) + " bytes before the end of the first block");
    ReaderOn on(std::string(ReadAheadSize - before - 2, 'p') + "\r\n" + bytes);
    SkipLine(on.Reader());
    ASSERT_EQ(TakeIoStatus(), 0);
    check(on.Reader());
  }
  SCOPED_TRACE("fills of one byte");
  ReaderOn on(bytes);
  FakeReads oneByte(1, NoPlace);
  check(on.Reader());
}

// ---- Transcripts: a script of operations, one letter each, and what they
// gave, written out as text.
//   i ReadInt, r ReadReal, l ReadLineText(255) in [], s SkipLine,
//   e AtLineEnd (T or F), t TakeIoStatus (t and the number), h the place
//   where reads are refused heals (h).

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string RealText(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", value);
  return text;
}

std::string Transcript(TextReader& reader, std::string_view script) {
  std::string out;
  for (const char op : script) {
    if (!out.empty()) out += ' ';
    switch (op) {
      case 'i':
        out += std::to_string(ReadInt(reader));
        break;
      case 'r':
        out += RealText(ReadReal(reader));
        break;
      case 'l':
        out += "[" + Escaped(ReadLineText(reader, TextCapacity).View()) + "]";
        break;
      case 's':
        SkipLine(reader);
        out += 's';
        break;
      case 'e':
        out += AtLineEnd(reader) ? 'T' : 'F';
        break;
      case 't':
        out += "t" + std::to_string(TakeIoStatus());
        break;
      case 'h':
        RefusedAt = NoPlace;
        out += 'h';
        break;
      default:
        ADD_FAILURE() << "unknown operation " << op;
    }
  }
  return out;
}

// ---- Integer tokens.

struct IntRow {
  std::string In;
  std::int32_t Value;
  std::int16_t Status;
  std::string Rest;  // what ReadLineText gives behind the token
};

std::vector<IntRow> IntRows() {
  return {
      {"42 x", 42, 0, " x"},
      {"+42\r\nx", 42, 0, ""},
      {"0042\t", 42, 0, "\t"},
      {"-0 ", 0, 0, " "},
      {"2147483647", Max32, 0, ""},
      {"-2147483648 x", Min32, 0, " x"},
      {"2147483648 x", 0, 106, " x"},
      {"-2147483649", 0, 106, ""},
      {"00000000000000000000002147483647", Max32, 0, ""},  // 32 bytes
      {"$1F", 31, 0, ""},
      {"$1f", 31, 0, ""},
      {"-$10", -16, 0, ""},
      {"+$10", 16, 0, ""},
      {"$0", 0, 0, ""},
      {"$FFFFFFFF", -1, 0, ""},
      {"$7FFFFFFF", Max32, 0, ""},
      {"$80000000", Min32, 0, ""},
      {"-$80000000", Min32, 0, ""},
      {"-$FFFFFFFF", 1, 0, ""},
      {"-$7FFFFFFF", -Max32, 0, ""},
      {"$0000000000FFFFFFFF", -1, 0, ""},  // leading zeros beyond 8 digits
      {"$000000000000", 0, 0, ""},
      {"$100000000", 0, 106, ""},  // 9 significant digits
      {"$0123456789", 0, 106, ""},
      {"1.0 x", 0, 106, " x"},
      {"12abc\r\nx", 0, 106, ""},
      {"7x 5", 0, 106, " 5"},
      {"--1", 0, 106, ""},
      {"+-1", 0, 106, ""},
      {"+", 0, 106, ""},
      {"-", 0, 106, ""},
      {"$", 0, 106, ""},
      {"-$", 0, 106, ""},
      {"$-1", 0, 106, ""},
      {"$G", 0, 106, ""},
      {"0x10", 0, 106, ""},
      {"1-", 0, 106, ""},
      {"1e3", 0, 106, ""},
      {"5\xA0 x", 0, 106, " x"},  // bytes above 0x7F are token bytes
      {"5\x7F", 0, 106, ""},
      {"!5", 0, 106, ""},
      // Blanks before the token: every byte up to 0x20 but Ctrl-Z, across lines.
      {" \t\r\n\r\n\n  42\r\n", 42, 0, ""},
      {"\0\x01\x1F\x0B\x0C 9 x"s, 9, 0, " x"},
      {"\n\n3\nx", 3, 0, "\nx"},
      {"7\0x"s, 7, 0, "\0x"s},
      // The end of the data.
      {"", 0, 0, ""},
      {" \t\r\n \t\r\n", 0, 0, ""},
      {"12" + CtrlZ + "34", 12, 0, ""},
      {"  " + CtrlZ + "5", 0, 0, ""},
      // The 32-byte limit: the bytes behind it begin the next token.
      {std::string(31, '0') + "42 x", 4, 0, "2 x"},
      {std::string(32, '1') + "9 x", 0, 106, "9 x"},
  };
}

TEST_F(TextReaderTest, ReadIntTokens) {
  for (const IntRow& row : IntRows()) {
    SCOPED_TRACE("bytes \"" + Escaped(row.In) + "\"");
    ReaderOn on(row.In);
    EXPECT_EQ(ReadInt(on.Reader()), row.Value);
    EXPECT_EQ(TakeIoStatus(), row.Status);
    EXPECT_EQ(ReadLineText(on.Reader(), TextCapacity).View(), row.Rest);
    EXPECT_EQ(TakeIoStatus(), 0);
  }
}

TEST_F(TextReaderTest, ReadIntTokensAcrossFills) {
  for (const IntRow& row : IntRows()) {
    SCOPED_TRACE("bytes \"" + Escaped(row.In) + "\"");
    ForEachLayout(row.In, [&](TextReader& reader) {
      EXPECT_EQ(ReadInt(reader), row.Value);
      EXPECT_EQ(TakeIoStatus(), row.Status);
      EXPECT_EQ(ReadLineText(reader, TextCapacity).View(), row.Rest);
    });
  }
}

// ---- Real tokens.

struct RealRow {
  std::string In;
  long double Value;
  std::int16_t Status;
  std::string Rest;
  long double Tolerance = LastBits;  // relative
};

std::vector<RealRow> RealRows() {
  return {
      {"2 x", 2, 0, " x"},
      {"+2\r\nx", 2, 0, ""},
      {"2.0", 2, 0, ""},
      {"2.", 2, 0, ""},
      {"20e-1", 2, 0, ""},
      {".5", 0.5L, 0, ""},
      {"0.5", 0.5L, 0, ""},
      {"5E-1", 0.5L, 0, ""},
      {"-0.75 x", -0.75L, 0, " x"},
      {"-.5", -0.5L, 0, ""},
      {".", 0, 0, ""},
      {".e1", 0, 0, ""},
      {"1e3", 1000, 0, ""},
      {"1E+3", 1000, 0, ""},
      {"1e$3", 1000, 0, ""},
      {"1e$a", 1e10L, 0, ""},
      {"1e-$2", 0.01L, 0, ""},
      {"1e$FFFFFFFF", 0.1L, 0, ""},
      {"-1.5e-0", -1.5L, 0, ""},
      // The digits are one integer in extended precision: 63 bits stay exact.
      {"9223372036854775807", 9223372036854775807.0L, 0, "", 0},
      {"92233720368547758.07e2", 9223372036854775807.0L, 0, "", 0},
      // The top of the extended range, and beyond it.
      {"1e4932", 1e4932L, 0, "", 1e-15L},
      {"1.1e4932", 1.1e4932L, 0, "", 1e-15L},
      {"0.0001e4936", 1e4932L, 0, "", 1e-15L},
      {"1.2e4932", 0, 106, ""},
      {"1e4933 x", 0, 106, " x"},
      {"1e4998", 0, 106, ""},
      {"1e4999", 0, 106, ""},
      {"0e4998", 0, 0, ""},
      {"0e4999", 0, 106, ""},
      // Below it: a subnormal, or 0, never a status.
      {"1e-4940", 1e-4940L, 0, "", 1e-6L},
      {"1e-4960", 0, 0, ""},
      {"1e-4998", 0, 0, ""},
      {"1e-4999", 0, 106, ""},
      // Not a real.
      {"1,5 x", 0, 106, " x"},
      {"e5", 0, 106, ""},
      {"1e", 0, 106, ""},
      {"1e+", 0, 106, ""},
      {"1e$", 0, 106, ""},
      {"1e1.5", 0, 106, ""},
      {"1E$G", 0, 106, ""},
      {"1.2.3", 0, 106, ""},
      {"1.5e3x", 0, 106, ""},
      {"-", 0, 106, ""},
      {"+", 0, 106, ""},
      {"+-1", 0, 106, ""},
      {"$1", 0, 106, ""},
      {"0x1p3", 0, 106, ""},
      {"inf", 0, 106, ""},
      {"nan", 0, 106, ""},
      {"1e-$80000000", 0, 106, ""},
      // Blanks and the end of the data.
      {"\r\n\t\n 0.25\r\n", 0.25L, 0, ""},
      {"", 0, 0, ""},
      {" \t\r\n", 0, 0, ""},
      {"1.5" + CtrlZ + "2", 1.5L, 0, ""},
      // The 64-byte limit.
      {"1" + std::string(63, '0'), 1e63L, 0, "", 1e-17L},
      {"1" + std::string(64, '0') + " x", 1e63L, 0, "0 x", 1e-17L},
  };
}

void ExpectReal(long double got, const RealRow& row) {
  if (row.Value == 0 || row.Tolerance == 0) {
    EXPECT_EQ(got, row.Value) << RealText(got);
  } else {
    EXPECT_LE(std::fabs(got - row.Value), row.Tolerance * std::fabs(row.Value)) << RealText(got);
  }
}

TEST_F(TextReaderTest, ReadRealTokens) {
  for (const RealRow& row : RealRows()) {
    SCOPED_TRACE("bytes \"" + Escaped(row.In) + "\"");
    ReaderOn on(row.In);
    ExpectReal(ReadReal(on.Reader()), row);
    EXPECT_EQ(TakeIoStatus(), row.Status);
    EXPECT_EQ(ReadLineText(on.Reader(), TextCapacity).View(), row.Rest);
    EXPECT_EQ(TakeIoStatus(), 0);
  }
}

TEST_F(TextReaderTest, ReadRealTokensAcrossFills) {
  for (const RealRow& row : RealRows()) {
    SCOPED_TRACE("bytes \"" + Escaped(row.In) + "\"");
    ForEachLayout(row.In, [&](TextReader& reader) {
      ExpectReal(ReadReal(reader), row);
      EXPECT_EQ(TakeIoStatus(), row.Status);
      EXPECT_EQ(ReadLineText(reader, TextCapacity).View(), row.Rest);
    });
  }
}

// Every real token gives its value correctly rounded to the 64-bit
// significand, to nearest with ties to even. The expected values were
// worked out with exact rational arithmetic and are written in hexadecimal,
// so that they are exact here too.
TEST_F(TextReaderTest, ReadRealIsCorrectlyRounded) {
  const struct {
    const char* Token;
    long double Value;
    std::int16_t Status;
  } rows[] = {
      // Midpoints of the 40-bit grid of the stored form, and a value one
      // extended unit below one: exact in 64 bits, so they must come out exact.
      {"1.0000000000009094947017729282379150390625", 0x8000000000800000p-63L, 0},
      {"10.0000000000072759576141834259033203125", 0xa000000000800000p-60L, 0},
      {"8388608.0000076293936217552982270717620849609375", 0x80000000007fffffp-40L, 0},
      {"0.09999999999996589394868351519107818603515625", 0xcccccccccc800000p-67L, 0},
      // 2^64 + 1, + 3, + 5: halfway between two extended values, to even.
      {"18446744073709551617", 0x8000000000000000p1L, 0},
      {"18446744073709551619", 0x8000000000000002p1L, 0},
      {"18446744073709551621", 0x8000000000000002p1L, 0},
      // Tokens of 40 digits and more.
      {"0.1000000000000000000000000000000000000000001", 0xcccccccccccccccdp-67L, 0},
      {"3.14159265358979323846264338327950288419716939937510", 0xc90fdaa22168c235p-62L, 0},
      {"1.234567890123456789012345678901234567890123456789", 0x9e06521462cfdb8dp-63L, 0},
      {"9999999999999999999999999999999999999999999999999e-49", 0x8000000000000000p-63L, 0},
      // Short tokens whose powers of ten are not exact.
      {"1e-300", 0xab70fe17c79ac6cap-1060L, 0},
      {"1e4000", 0xd1ba8323fe558c61p13224L, 0},
      {"123456789e-4500", 0x935700e270fa50afp-14985L, 0},
      {"2.5e-4940", 0xff7e2e3f5p-16445L, 0},
      {"7e-4951", 0x2p-16445L, 0},
      {"1e-4951", 0.0L, 0},
      {"1.9e-4951", 0x1p-16445L, 0},
      {"0.7", 0xb333333333333333p-64L, 0},
      {"1.1", 0x8ccccccccccccccdp-63L, 0},
      {"4.35", 0x8b33333333333333p-61L, 0},
      {"123456.789e-3", 0xf6e9e03f705857b0p-57L, 0},
      {"8.589973e9", 0x8000258200000000p-30L, 0},
      {"1e23", 0xa968163f0a57b400p13L, 0},
      {"5e-324", 0x818995ce7aa0e1b2p-1137L, 0},
      // The ends of the range: the largest value, the first token that
      // rounds past it, the smallest normal and subnormal values.
      {"1e4932", 0xd72cb2a95c7ef6cdp16320L, 0},
      {"1.18973149535723176502e4932", 0xffffffffffffffffp16320L, 0},
      {"1.18973149535723176505e4932", 0xffffffffffffffffp16320L, 0},
      {"1.18973149535723176506e4932", 0, 106},
      {"3.3621031431120935063e-4932", 0x8000000000000000p-16445L, 0},
      {"1.2e4932", 0, 106},
      {"0.00000000000000000000000000000000000000000000000001e50", 0x8000000000000000p-63L, 0},
      {"-2.5e-4940", -0xff7e2e3f5p-16445L, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Token);
    ReaderOn on(row.Token);
    const long double got = ReadReal(on.Reader());
    char text[48];
    std::snprintf(text, sizeof text, "%La", got);
    EXPECT_EQ(got, row.Value) << text;
    EXPECT_EQ(std::signbit(got), std::signbit(row.Value)) << text;
    EXPECT_EQ(TakeIoStatus(), row.Status);
  }
}

// ---- Sequences of operations over lines, line ends and the end of the data.

struct Scenario {
  std::string Name;
  std::string In;
  std::string Script;
  std::string Expected;
};

// 300 bytes with no byte repeated nearby, so that a lost or doubled byte shows.
std::string LongLine() {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('A' + i % 26);
  return line;
}

std::vector<Scenario> Scenarios() {
  const std::string longLine = LongLine();
  const std::string forty(40, '1');
  return {
      // A Ctrl-Z ends the data for every operation, and it stays so.
      {"ctrl-z stops ReadInt", "12 " + CtrlZ + " 34\r\n56", "iitltsetirt",
       "12 0 t0 [] t0 s T t0 0 0 t0"},
      {"ctrl-z stops ReadLineText", "ab c" + CtrlZ + "de\r\nf", "llsleirt",
       "[ab c] [] s [] T 0 0 t0"},
      {"ctrl-z stops SkipLine", "ab" + CtrlZ + "cd\r\n5", "sslit", "s s [] 0 t0"},
      {"ctrl-z stops SkipLine behind a CR", "a\r" + CtrlZ + "\n2", "slit", "s [] 0 t0"},
      {"ctrl-z stops AtLineEnd", "  \t" + CtrlZ + " 7", "eeilt", "T T 0 [] t0"},
      {"ctrl-z stops ReadReal", "1.5 " + CtrlZ + "2", "rrlt", "1.5 0 [] t0"},
      {"ctrl-z opening a line", "1\r\n" + CtrlZ + "2\r\n3", "islsit", "1 s [] s 0 t0"},
      // Lines that end with LF alone have no line end for the reader.
      {"LF only: ReadInt", "1 2\n3 4\n", "iiiiit", "1 2 3 4 0 t0"},
      {"LF only: AtLineEnd", "1 2\n3 4\n", "iieliie", "1 2 F [3 4\\x0A] 0 0 T"},
      {"LF only: AtLineEnd at the end", "1 2\n3 4\n", "iiiiet", "1 2 3 4 T t0"},
      {"LF only: SkipLine", "1 2\n3 4\n", "slit", "s [] 0 t0"},
      {"LF before a CR LF", "a\nb\r\nc", "sl", "s [c]"},
      {"LF only: ReadLineText", "a\nb\r\n", "l", "[a\\x0Ab]"},
      // SkipLine drops one CR and one LF directly behind it.
      {"CR behind a number", "12\r\n34\r\n56", "isi", "12 s 34"},
      {"CR CR LF", "ab\r\r\ncd", "slsl", "s [] s [cd]"},
      {"CR LF LF", "ab\r\n\ncd", "sl", "s [\\x0Acd]"},
      {"lone CR", "ab\rcd", "sl", "s [cd]"},
      {"SkipLine to the end", "abc", "sslit", "s s [] 0 t0"},
      // AtLineEnd.
      {"blanks before the CR", " \t \r\nx", "elsel", "T [] s F [x]"},
      {"blanks and NUL behind a number", "5 \t\0 \r\n"s, "iels", "5 T [] s"},
      {"a token byte before the CR", " \t y\r\n", "eel", "F F [y]"},
      {"AtLineEnd at the end of the file", "  ", "elt", "T [] t0"},
      {"AtLineEnd on an empty file", "", "e", "T"},
      // The end of the data behind the last line.
      {"1 CR LF 2", "1\r\n2", "ieieit", "1 T 2 T 0 t0"},
      {"only blanks", " \t\r\n \t\r\n", "itrte", "0 t0 0 t0 T"},
      // ReadLineText keeps every byte and stops at a CR.
      {"ReadLineText after ReadInt at a CR", "12\r\nab", "illsl", "12 [] [] s [ab]"},
      {"ReadLineText skips nothing", " \t a \0\n b \r\nz"s, "lsl",
       "[ \\x09 a \\x00\\x0A b ] s [z]"},
      {"ReadLineText of 300 bytes", longLine + "\r\nz", "lllsl",
       "[" + longLine.substr(0, 255) + "] [" + longLine.substr(255) + "] [] s [z]"},
      {"ReadLineText of 255 bytes", longLine.substr(0, 255) + "\r\nz", "llsl",
       "[" + longLine.substr(0, 255) + "] [] s [z]"},
      {"ReadInt behind a cut line", longLine.substr(0, 255) + "7\r\n", "lie",
       "[" + longLine.substr(0, 255) + "] 7 T"},
      // A bad token: every operation is neutral until the status is taken.
      {"40 digits", forty, "ititit", "0 t106 11111111 t0 0 t0"},
      {"neutral while pending", "7x 5\r\nabc", "iirlestil", "0 0 0 [] T s t106 5 []"},
      {"neutral AtLineEnd", "7x y", "ietel", "0 T t106 F [y]"},
      {"bad real", "1..2 3", "rrtr", "0 0 t106 3"},
  };
}

TEST_F(TextReaderTest, OperationSequences) {
  for (const Scenario& row : Scenarios()) {
    SCOPED_TRACE(row.Name);
    ReaderOn on(row.In);
    EXPECT_EQ(Transcript(on.Reader(), row.Script), row.Expected);
  }
}

TEST_F(TextReaderTest, OperationSequencesAcrossFills) {
  for (const Scenario& row : Scenarios()) {
    SCOPED_TRACE(row.Name);
    ForEachLayout(row.In, [&](TextReader& reader) {
      EXPECT_EQ(Transcript(reader, row.Script), row.Expected);
      TakeIoStatus();
    });
  }
}

TEST_F(TextReaderTest, ReadLineTextStopsAtMaxLength) {
  ReaderOn on("abcdef\r\n");
  EXPECT_EQ(ReadLineText(on.Reader(), 0).View(), "");
  EXPECT_EQ(ReadLineText(on.Reader(), 4).View(), "abcd");
  EXPECT_EQ(ReadLineText(on.Reader(), 4).View(), "ef");
  EXPECT_EQ(TakeIoStatus(), 0);
}

// ---- The common start.

TEST_F(TextReaderTest, PendingStatusMakesEveryReaderNeutral) {
  ReaderOn bad("7x 8\r\n");
  ReaderOn other("5\r\nline\r\n");
  EXPECT_EQ(ReadInt(bad.Reader()), 0);
  EXPECT_EQ(Transcript(other.Reader(), "irlesi"), "0 0 [] T s 0");
  EXPECT_EQ(TakeIoStatus(), 106);
  EXPECT_EQ(Transcript(other.Reader(), "isl"), "5 s [line]");
  EXPECT_EQ(ReadInt(bad.Reader()), 8);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(TextReaderTest, ReaderNotOpenForReadingGives104) {
  const TempFile file("5\r\n");
  TextReader neverBound;
  TextReader closed;
  OpenTextFile(closed, file.Name());
  CloseTextFile(closed);
  TextReader failedOpen;
  OpenTextFile(failedOpen, Text(std::string(file.Name().View()) + "-missing"));
  TextWriter writer;
  const TempFile target("");
  CreateTextFile(writer, target.Name());
  ASSERT_EQ(TakeIoStatus(), 2);  // only the failed open

  struct Case {
    const char* Name;
    TextReader& Reader;
  };
  for (const Case& state : {Case{"never bound", neverBound}, Case{"closed", closed},
                            Case{"failed open", failedOpen}, Case{"open for writing", writer}}) {
    SCOPED_TRACE(state.Name);
    for (const char op : "irles"sv) {
      SCOPED_TRACE(std::string("operation ") + op);
      EXPECT_EQ(Transcript(state.Reader, std::string(1, op) + "t"),
                std::string(op == 'i' || op == 'r' ? "0"
                            : op == 'l'            ? "[]"
                            : op == 'e'            ? "T"
                                                   : "s") +
                    " t104");
    }
    // A status already pending stays as it is.
    IoStatus = 106;
    EXPECT_EQ(ReadInt(state.Reader), 0);
    EXPECT_EQ(TakeIoStatus(), 106);
  }
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
}

// ---- Refused fills.

struct RefusalRow {
  const char* Name;
  std::string In;
  std::uint64_t RefusedAt;  // the byte whose reads are refused until it heals
  std::string Script;
  std::string Expected;  // "X" stands for the status of the refusal
};

std::string WithStatus(std::string expected) {
  const std::string status = std::to_string(RefusalStatus());
  for (std::size_t at = expected.find('X'); at != std::string::npos; at = expected.find('X')) {
    expected.replace(at, 1, status);
  }
  return expected;
}

// A place of the file that refuses every read reaching it: the fill that
// holds it gets the status, whatever was read ahead of it, and so does the
// refused block read that the reader makes first, refused in its place.
TEST_F(TextReaderTest, RefusedFillIsTheEndOfTheFileForTheRunningOperation) {
  ASSERT_NE(RefusalStatus(), 0);
  const std::string front(126, ' ');  // the first fill ends two bytes behind it
  const std::string letters(128, 'a');
  const std::vector<RefusalRow> rows = {
      {"ReadInt in a token", front + "1234 56", 128, "ithit", "12 tX h 34 t0"},
      {"ReadInt in the blanks", front + "  12", 128, "ithit", "0 tX h 12 t0"},
      {"ReadInt on the first fill", "12 34", 0, "ithit", "0 tX h 12 t0"},
      {"ReadInt on a later fill", std::string(1000, ' ') + "12", 896, "ithit", "0 tX h 12 t0"},
      {"a refusal far ahead", "12 34" + std::string(5000, ' ') + "5", 4000, "iiithit",
       "12 34 0 tX h 5 t0"},
      // The read at the end of the file reaches a buffer's worth behind it.
      {"a refusal behind the end of the file", "12", 129, "iithit", "12 0 tX h 0 t0"},
      {"a refusal behind the block", "12 34", ReadAheadSize + 10, "iiit", "12 34 0 t0"},
      // The refusal keeps its own number; the cut token is not judged as 106 over it.
      {"bad token cut by the refusal", front + "7x", 128, "ithl", "0 tX h []"},
      {"ReadReal in a token", front + "1.5", 128, "rthrt", "1 tX h 5 t0"},
      {"ReadLineText", letters + "bc\r\nd", 128, "lthlsl", "[" + letters + "] tX h [bc] s [d]"},
      {"SkipLine", letters + "bc\r\nd", 128, "sthlsl", "s tX h [bc] s [d]"},
      {"SkipLine at the LF", front + "a\r\nb", 128, "sthl", "s tX h [\\x0Ab]"},
      {"AtLineEnd", front + "  x", 128, "ethel", "T tX h F [x]"},
      {"pending after the refusal", front + "1234", 128, "ieliit", "12 T [] 0 0 tX"},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.Name);
    ReaderOn on(row.In);
    FakeReads refusing(0, row.RefusedAt);
    EXPECT_EQ(Transcript(on.Reader(), row.Script), WithStatus(row.Expected));
  }
}

// A system that refuses large reads gets one read of a buffer's worth per
// fill, from the offset where the block was refused on, and the scanners see
// the same bytes.
TEST_F(TextReaderTest, RefusedBlockReadFallsBackToOneReadPerFill) {
  const std::string bytes = LongLine() + "\r\n42 7.5\r\n" + std::string(500, ' ') + "-9\r\n";
  ReaderOn on(bytes);
  FakeReads refusing(0, NoPlace);
  platform::Calls().Read = [](int handle, void* buffer, unsigned long count) -> long {
    if (count > TextBufferSize) {
      errno = EINVAL;
      return -1;
    }
    return platform::RealCalls().Read(handle, buffer, count);
  };
  EXPECT_EQ(
      Transcript(on.Reader(), "llsirsiet"),
      "[" + LongLine().substr(0, 255) + "] [" + LongLine().substr(255) + "] s 42 7.5 s -9 T t0");
  EXPECT_EQ(ReaderOffset(on.Reader()), bytes.size() - 2);
}

// ---- The buffer and the blocks behind it.

// Reading a byte at a time shows every fill: each holds exactly what a read
// of a buffer's worth at its offset would, and the system is asked for whole
// blocks, into the block and not into the buffer.
TEST_F(TextReaderTest, EveryFillHoldsWhatAReadAtItsOffsetWould) {
  std::string bytes;
  for (std::size_t i = 0; i < ReadAheadSize + 1000; ++i) {
    bytes += static_cast<char>(i % 13 == 0 ? '\r' : 'a' + i % 26);
  }
  ReaderOn on(bytes);
  TextReader& reader = on.Reader();
  FakeReads logging(0, NoPlace);
  std::size_t fills = 0;
  std::uint64_t lastFill = NoPlace;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    ReadLineText(reader, 1);
    SkipLine(reader);
    if (reader.BufferOffset != lastFill) {
      ++fills;
      lastFill = reader.BufferOffset;
      const std::size_t expected = std::min<std::size_t>(TextBufferSize, bytes.size() - lastFill);
      ASSERT_EQ(reader.Count, expected) << "fill at " << lastFill;
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(reader.Buffer.data()), reader.Count),
                std::string_view(bytes).substr(lastFill, expected))
          << "fill at " << lastFill;
    }
    if (ReaderOffset(reader) == bytes.size()) break;
  }
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(ReaderOffset(reader), bytes.size());
  EXPECT_GE(fills, bytes.size() / TextBufferSize);
  ASSERT_FALSE(ReadLog.empty());
  for (const SystemRead& read : ReadLog) {
    EXPECT_EQ(read.Asked, ReadAheadSize) << "read at " << read.Offset;
  }
  EXPECT_LE(ReadLog.size(), 3u);
}

// When the system gives less than a block, no fill holds bytes of two of its
// reads: a fill is cut where a read ended, as a read of a buffer's worth
// would have been.
TEST_F(TextReaderTest, NoFillSpansTwoSystemReads) {
  for (const std::size_t limit : {1ul, 100ul, 128ul, 200ul, 1000ul}) {
    SCOPED_TRACE("reads of at most " + std::to_string(limit) + " bytes");
    const std::string bytes = LongLine() + LongLine() + LongLine();
    ReaderOn on(bytes);
    TextReader& reader = on.Reader();
    FakeReads shortReads(limit, NoPlace);
    std::string seen;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      seen += ReadLineText(reader, 1).View();
      bool inOneRead = false;
      for (const SystemRead& read : ReadLog) {
        inOneRead |= read.Got >= 0 && reader.BufferOffset >= read.Offset &&
                     reader.BufferOffset + reader.Count <=
                         read.Offset + static_cast<std::uint64_t>(read.Got);
      }
      ASSERT_TRUE(inOneRead) << "fill at " << reader.BufferOffset << " of " << reader.Count;
    }
    EXPECT_EQ(seen, bytes);
  }
}

// Common tokens of up to 8 digits, odd tokens that the block scan leaves to
// the byte scan, each behind one of `blanks`, over three blocks, and a token
// behind a Ctrl-Z at the end; `tokens` counts them.
std::string MixedTokens(const std::vector<std::string>& blanks, std::size_t& tokens) {
  std::mt19937 random(3);
  const auto pick = [&](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  const std::vector<std::string> odd = {"123456789",  "-123456789",
                                        "2147483648", "-2147483648",
                                        "0000000007", "$1F",
                                        "-$80000000", "12x",
                                        "+",          "-",
                                        "x",          "1.5",
                                        "+-3",        std::string(40, '9')};
  std::string bytes;
  tokens = 0;
  while (bytes.size() < 3 * ReadAheadSize) {
    if (pick(8) == 0) {
      bytes += odd[static_cast<std::size_t>(pick(static_cast<int>(odd.size())))];
    } else {
      const char* const signs[] = {"", "", "", "-", "+"};
      std::string digits = std::to_string(std::uniform_int_distribution<int>(0, 99999999)(random));
      digits.resize(static_cast<std::size_t>(1 + pick(8)), '0');
      bytes += signs[pick(5)] + digits;
    }
    bytes += blanks[static_cast<std::size_t>(pick(static_cast<int>(blanks.size())))];
    ++tokens;
  }
  return bytes + "12" + CtrlZ + "34";
}

// The ways the system gives a file: whole blocks, short reads (so that tokens
// meet the end of a block), and a read refused on the way.
struct ReadLayout {
  const char* Name;
  std::size_t FillLimit;
  std::uint64_t RefusedAt;
};
const ReadLayout ReadLayouts[] = {{"whole blocks", 0, NoPlace},
                                  {"reads of 1000 bytes", 1000, NoPlace},
                                  {"reads of 129 bytes", 129, NoPlace},
                                  {"a read refused in the second block", 0, ReadAheadSize + 5000}};

// One step of two readers of the same file: a fast path on one, the byte
// scan on the other, each giving the values it read.
struct ReaderStep {
  std::string Name;
  std::function<std::vector<std::int32_t>(TextReader&)> Fast;
  std::function<std::vector<std::int32_t>(TextReader&)> ByteScan;
};

// Takes the steps `next` gives on two readers of `bytes` (of MixedTokens) in
// every layout, up to `after` steps once the Ctrl-Z at its end is reached:
// after each, the same values and statuses, and the same buffer at the same
// offset and position.
void ExpectSameReaders(const std::string& bytes, std::size_t tokens, std::size_t after,
                       const std::function<ReaderStep()>& next) {
  for (const ReadLayout& layout : ReadLayouts) {
    SCOPED_TRACE(layout.Name);
    TempFile file(bytes);
    TextReader fast;
    TextReader byteScan;
    OpenTextFile(fast, file.Name());
    OpenTextFile(byteScan, file.Name());
    ASSERT_EQ(TakeIoStatus(), 0);
    FakeReads reads(layout.FillLimit, layout.RefusedAt);
    std::size_t more = after;
    for (std::size_t step = 0; step < 2 * tokens && more > 0; ++step) {
      if (ReaderOffset(byteScan) == bytes.size() - 3) --more;
      const ReaderStep taken = next();
      SCOPED_TRACE("step " + std::to_string(step) + " at " +
                   std::to_string(ReaderOffset(byteScan)) + ": " + taken.Name);
      const std::vector<std::int32_t> values = taken.Fast(fast);
      const std::int16_t status = TakeIoStatus();
      ASSERT_EQ(values, taken.ByteScan(byteScan));
      ASSERT_EQ(status, TakeIoStatus());
      if (status == RefusalStatus()) RefusedAt = NoPlace;  // it heals
      ASSERT_EQ(fast.BufferOffset, byteScan.BufferOffset);
      ASSERT_EQ(fast.Position, byteScan.Position);
      ASSERT_EQ(fast.Count, byteScan.Count);
      ASSERT_EQ(fast.Buffer, byteScan.Buffer);
      ASSERT_EQ(fast.SmallReads, byteScan.SmallReads);
    }
    EXPECT_EQ(ReaderOffset(byteScan), bytes.size() - 3);  // at the Ctrl-Z
    CloseTextFile(fast);
    CloseTextFile(byteScan);
    TakeIoStatus();
  }
}

// ReadInt takes the common token straight from the block; ReadIntOutOfBlock
// is the scan of the buffer and then byte by byte. Two readers of the same
// file, one with each, must give the same values and statuses and hold the
// same buffer at the same offset after every token: over several blocks of
// every kind of token and blank, with whole blocks, with short reads (so that
// tokens meet the end of a block), and with a read refused on the way.
TEST_F(TextReaderTest, TheBlockScanLeavesTheReaderAsTheByteScan) {
  std::size_t tokens = 0;
  const std::string bytes = MixedTokens(
      {" ", "  ", "\t", "\r\n", "\n", std::string(1, '\0'), std::string(40, ' '), " \r\n\r\n "},
      tokens);
  // Two reads more once the Ctrl-Z is reached: it stays unread.
  ExpectSameReaders(bytes, tokens, 2, [] {
    return ReaderStep{
        "a token", [](TextReader& reader) { return std::vector<std::int32_t>{ReadInt(reader)}; },
        [](TextReader& reader) { return std::vector<std::int32_t>{ReadIntOutOfBlock(reader)}; }};
  });
}

// ReadInts takes a run of common tokens from the block and places the reader
// once behind them, and SkipLine takes a line end in the buffer at once: the
// reader must be left as one token at a time and the byte-by-byte SkipLine
// leave it, with the same values and statuses, whatever comes on the lines.
TEST_F(TextReaderTest, SeveralTokensOrALineEndAtOnceLeaveTheReaderAsByteByByte) {
  std::size_t tokens = 0;
  const std::string bytes = MixedTokens(
      {" ", " ", " ", "\r\n", "\r\n", "\r", "\r\r\n", "\n", " \r\n", "\t", std::string(1, '\0')},
      tokens);
  std::mt19937 random(7);
  ExpectSameReaders(bytes, tokens, 4, [&] {
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 4)(random);
    if (count == 0) {
      return ReaderStep{"a line end",
                        [](TextReader& reader) {
                          SkipLine(reader);
                          return std::vector<std::int32_t>{};
                        },
                        [](TextReader& reader) {
                          SkipLineAcrossFills(reader);
                          return std::vector<std::int32_t>{};
                        }};
    }
    return ReaderStep{std::to_string(count) + " tokens",
                      [count](TextReader& reader) {
                        std::vector<std::int32_t> values(count);
                        ReadInts(reader, values.data(), count);
                        return values;
                      },
                      [count](TextReader& reader) {
                        std::vector<std::int32_t> values;
                        for (std::size_t i = 0; i < count; ++i)
                          values.push_back(ReadIntOutOfBlock(reader));
                        return values;
                      }};
  });
}

// ---- Holes of sparse files.

// A file made of pieces of data at their offsets, holes between them, and
// `size` bytes in all; removed by the destructor.
class SparseFile {
 public:
  struct Piece {
    std::uint64_t Offset;
    std::string Bytes;
  };
  SparseFile(const std::vector<Piece>& pieces, std::uint64_t size) : file_("") {
    const int handle = ::open(file_.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    EXPECT_GE(handle, 0);
    for (const Piece& piece : pieces) {
      EXPECT_EQ(::pwrite(handle, piece.Bytes.data(), piece.Bytes.size(),
                         static_cast<off_t>(piece.Offset)),
                static_cast<ssize_t>(piece.Bytes.size()));
    }
    EXPECT_EQ(::ftruncate(handle, static_cast<off_t>(size)), 0);
    ::close(handle);
  }
  Text Name() const { return file_.Name(); }

 private:
  TempFile file_;
};

constexpr std::uint64_t TiB = std::uint64_t{1} << 40;
std::uint64_t BytesRead = 0;
long CountingRead(int handle, void* buffer, unsigned long count) {
  const long got = platform::RealCalls().Read(handle, buffer, count);
  if (got > 0) BytesRead += static_cast<std::uint64_t>(got);
  return got;
}
std::int64_t FailingSeek(int, std::int64_t, int) {
  errno = EINVAL;
  return -1;
}

// The blank skips pass a hole in one step: a terabyte of NUL bytes between
// tokens, before a line end and at the end of the file costs a few reads,
// and every result and offset is that of the same bytes read one by one.
TEST_F(TextReaderTest, BlankSkipsPassHolesInOneStep) {
  const SparseFile file({{0, "12"}, {TiB, " 34 \r\nx"}, {3 * TiB, "\r\n56"}}, 4 * TiB);
  platform::Calls().Read = CountingRead;
  BytesRead = 0;
  TextReader reader;
  OpenTextFile(reader, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(ReadInt(reader), 12);
  EXPECT_EQ(ReaderOffset(reader), 2u);
  EXPECT_EQ(ReadInt(reader), 34);  // the hole is the blank skip before the token
  EXPECT_EQ(ReaderOffset(reader), TiB + 3);
  EXPECT_TRUE(AtLineEnd(reader));
  EXPECT_EQ(ReaderOffset(reader), TiB + 4);
  SkipLine(reader);
  EXPECT_EQ(ReadLineText(reader, 1).View(), "x");
  SkipLine(reader);  // drops the NUL bytes up to the CR at 3 TiB
  EXPECT_EQ(ReaderOffset(reader), 3 * TiB + 2);
  EXPECT_EQ(ReadInt(reader), 56);
  EXPECT_EQ(ReadInt(reader), 0);  // the rest of the file is a hole: the end of the data
  EXPECT_EQ(ReaderOffset(reader), 4 * TiB);
  EXPECT_TRUE(AtLineEnd(reader));
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_LT(BytesRead, std::uint64_t{1} << 20);
  CloseTextFile(reader);

  // In the middle of a line, an AtLineEnd passes a hole up to the next token.
  const SparseFile line({{0, "7 "}, {TiB, "8\r\n"}}, TiB + 3);
  BytesRead = 0;
  OpenTextFile(reader, line.Name());
  EXPECT_EQ(Transcript(reader, "ieiet"), "7 F 8 T t0");
  EXPECT_EQ(ReaderOffset(reader), TiB + 1);
  EXPECT_LT(BytesRead, std::uint64_t{1} << 20);
}

// Where bytes are kept, a hole is read as the NUL bytes it holds; where the
// system cannot tell where the data goes on, everything is read.
TEST_F(TextReaderTest, HolesAreReadWhereTheirBytesCount) {
  const std::uint64_t hole = 1 << 20;
  const SparseFile file({{0, "ab"}, {hole, "cd\r\n9"}}, hole + 5);
  ReaderOn dense("ab" + std::string(hole - 2, '\0') + "cd\r\n9");
  TextReader sparse;
  OpenTextFile(sparse, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  for (TextReader* reader : {&sparse, &dense.Reader()}) {
    EXPECT_EQ(ReadLineText(*reader, TextCapacity).View(), "ab" + std::string(253, '\0'));
    EXPECT_EQ(ReaderOffset(*reader), 255u);
    EXPECT_EQ(ReadInt(*reader), 0);  // the NUL bytes are blanks, "cd" is no number
    EXPECT_EQ(TakeIoStatus(), 106);
    EXPECT_EQ(ReaderOffset(*reader), hole + 2);
  }

  CloseTextFile(sparse);
  OpenTextFile(sparse, file.Name());
  platform::Calls().Read = CountingRead;
  platform::Calls().Seek = FailingSeek;
  BytesRead = 0;
  SkipLine(sparse);
  EXPECT_EQ(ReadInt(sparse), 9);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(BytesRead, hole + 5);
}

TEST_F(TextReaderTest, ReadsAllocateNothing) {
  ReaderOn on(LongLine() + "\r\n" + std::string(40, '1') + " 1.5e3 $FF 1e4999 x \r\n  \r\n");
  TextReader& reader = on.Reader();
  const std::size_t before = Allocations;
  const Text first = ReadLineText(reader, TextCapacity);
  const Text second = ReadLineText(reader, TextCapacity);
  SkipLine(reader);
  const std::int32_t digits = ReadInt(reader);
  const std::int16_t tooLong = TakeIoStatus();
  const std::int32_t rest = ReadInt(reader);
  const long double real = ReadReal(reader);
  const std::int32_t hex = ReadInt(reader);
  const long double huge = ReadReal(reader);
  const std::int16_t invalid = TakeIoStatus();
  const bool notAtEnd = AtLineEnd(reader);
  const Text x = ReadLineText(reader, TextCapacity);
  SkipLine(reader);
  const bool atEnd = AtLineEnd(reader);
  const std::size_t made = Allocations - before;

  EXPECT_EQ(made, 0u);
  EXPECT_EQ(first.Length(), 255u);
  EXPECT_EQ(second.Length(), 45u);
  EXPECT_EQ(digits, 0);
  EXPECT_EQ(tooLong, 106);
  EXPECT_EQ(rest, 11111111);
  EXPECT_EQ(real, 1500);
  EXPECT_EQ(hex, 255);
  EXPECT_EQ(huge, 0);
  EXPECT_EQ(invalid, 106);
  EXPECT_FALSE(notAtEnd);
  EXPECT_EQ(x.View(), "x ");
  EXPECT_TRUE(atEnd);
}

}  // namespace
}  // namespace grader::testing
