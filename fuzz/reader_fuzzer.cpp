// The text reader on arbitrary bytes, against a model of its rules.
//
// Input: a program of operations, the separator "~~~", the bytes of the
// file, and optionally "~~~" and a list of decimal file offsets whose reads
// are refused, and "~~~" and pairs of decimal numbers, each a place in the
// bytes and a count of 4 KiB blocks: the file then has a hole of that many
// blocks there (behind NUL bytes up to the next block boundary), and no read
// is refused. Each program byte is one step on a reader over the file: 'i'
// ReadInt, 'r' ReadReal, 'l' ReadLineText with 255, '0' to '9' ReadLineText
// with that many bytes, 's' SkipLine, 'e' AtLineEnd, 't' TakeIoStatus, 'f'
// the refused offsets heal, 'c' CloseTextFile, 'o' OpenTextFile again; any
// other byte picks one of these by its value. Until they heal, every read of
// the system that would reach one of the refused offsets is refused, so that
// the fill of the reader's buffer that holds it gets the status, whatever the
// reader read ahead. After every step the result, the pending status, the
// reader's offset and the bytes in its buffer must be those of the model,
// which walks the same bytes by the reader's rules in fills of 128 bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/platform.h"
#include "files/status.h"
#include "files/text_file.h"
#include "files/text_reader.h"
#include "fuzz/fuzz_support.h"

namespace grader::fuzz {
namespace {

constexpr std::size_t MaxSteps = 4096;
constexpr std::size_t FillSize = 128;  // the reader's buffer, filled whole from a regular file
constexpr int EndOfData = -1;
constexpr int RefusedRead = -2;
// What the file layer reports for a refused read.
const std::int16_t RefusedStatus = platform::StatusFromErrno(EIO);

constexpr std::size_t MaxRefusals = 8;
// The file offsets whose reads are refused, until they heal.
std::vector<std::uint64_t> refusedOffsets;

bool Refused(std::uint64_t offset, std::uint64_t count) {
  for (const std::uint64_t refused : refusedOffsets) {
    if (refused >= offset && refused - offset < count) return true;
  }
  return false;
}

long RefusingRead(int handle, void* buffer, unsigned long count) {
  const off_t offset = ::lseek(handle, 0, SEEK_CUR);
  if (offset >= 0 && Refused(static_cast<std::uint64_t>(offset), count)) {
    errno = EIO;
    return -1;
  }
  return platform::RealCalls().Read(handle, buffer, count);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The integer syntax: sign, then decimal digits in the 32-bit range, or "$"
// and at most 8 significant hex digits taken as two's complement.
std::optional<std::int32_t> ModelInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  const bool hex = !token.empty() && token[0] == '$';
  if (hex) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  for (char c : token) {
    if (hex ? HexDigit(c) < 0 : !IsDigit(c)) return std::nullopt;
  }
  while (token.size() > 1 && token[0] == '0') token.remove_prefix(1);
  if (hex) {
    if (token.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : token) bits = bits * 16 + static_cast<std::uint32_t>(HexDigit(c));
    if (negative) bits = ~bits + 1;
    return static_cast<std::int32_t>(bits);
  }
  if (token.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : token) magnitude = magnitude * 10 + (c - '0');
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// What the real syntax says of a token: invalid, or valid with the value
// that the reader must give exactly (the token's value correctly rounded).
struct RealModel {
  enum Kind { Invalid, Valid } Is = Invalid;
  long double Value = 0;
};

RealModel ModelReal(std::string_view token) {
  std::string mantissa = "0";
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    if (token[0] == '-') mantissa = "-0";
    token.remove_prefix(1);
  }
  std::string digits;  // before and after the point
  std::int64_t pointAt = 0;
  while (!token.empty() && IsDigit(token[0])) {
    digits += token[0];
    token.remove_prefix(1);
  }
  pointAt = static_cast<std::int64_t>(digits.size());
  bool point = false;
  if (!token.empty() && token[0] == '.') {
    point = true;
    token.remove_prefix(1);
    while (!token.empty() && IsDigit(token[0])) {
      digits += token[0];
      token.remove_prefix(1);
    }
  }
  if (digits.empty() && !point) return {};
  std::int32_t exponent = 0;
  if (!token.empty() && (token[0] == 'e' || token[0] == 'E')) {
    const auto read = ModelInteger(token.substr(1));
    if (!read || *read < -4998 || *read > 4998) return {};
    exponent = *read;
    token = {};
  }
  if (!token.empty()) return {};

  // The same value written another way, as the point and all the digits
  // behind it, with the exponent moved to match.
  mantissa += "." + digits + "e" + std::to_string(exponent + pointAt);
  const long double value = std::strtold(mantissa.c_str(), nullptr);
  if (std::isinf(value)) return {};  // rounds past the largest extended value
  return {RealModel::Valid, value};
}

// The reader's rules over the file's bytes: the position of the next byte,
// the bytes fetched so far (fills of 128 bytes), and the pending status.
struct ModelReader {
  std::string_view Bytes;
  std::size_t Position = 0;
  std::size_t Fetched = 0;
  std::size_t FillStart = 0;  // the offset of the last fill
  bool Open = true;
  std::int16_t Status = 0;

  int Peek() {
    if (Position == Fetched) {
      FillStart = Fetched;
      if (Status != 0) return RefusedRead;  // a fill that does not read
      if (Refused(Fetched, FillSize)) {
        Status = RefusedStatus;
        return RefusedRead;
      }
      Fetched = std::min(Bytes.size(), Fetched + FillSize);
      if (Position == Fetched) return EndOfData;
    }
    const int byte = static_cast<unsigned char>(Bytes[Position]);
    return byte == 0x1A ? EndOfData : byte;
  }

  bool MayRead() {
    if (Status != 0) return false;
    if (!Open) {
      Status = StatusNotOpenForReading;
      return false;
    }
    return true;
  }

  std::string Token(std::size_t limit) {
    int byte = Peek();
    while (byte >= 0 && byte <= 0x20) {
      ++Position;
      byte = Peek();
    }
    std::string token;
    while (token.size() < limit && byte > 0x20) {
      token += static_cast<char>(byte);
      ++Position;
      if (token.size() < limit) byte = Peek();
    }
    return token;
  }

  void BadNumber() {
    if (Status == 0) Status = StatusBadNumber;
  }

  std::int32_t ReadInt() {
    if (!MayRead()) return 0;
    const std::string token = Token(32);
    if (token.empty()) return 0;
    const auto value = ModelInteger(token);
    if (!value) BadNumber();
    return value.value_or(0);
  }

  RealModel ReadReal() {
    if (!MayRead()) return {RealModel::Valid, 0};
    const std::string token = Token(64);
    if (token.empty()) return {RealModel::Valid, 0};
    const RealModel model = ModelReal(token);
    if (model.Is == RealModel::Invalid) BadNumber();
    return model;
  }

  std::string ReadLine(std::size_t maxLength) {
    std::string line;
    if (!MayRead()) return line;
    while (line.size() < std::min<std::size_t>(maxLength, 255)) {
      const int byte = Peek();
      if (byte < 0 || byte == '\r') break;
      line += static_cast<char>(byte);
      ++Position;
    }
    return line;
  }

  void SkipLine() {
    if (!MayRead()) return;
    for (;;) {
      const int byte = Peek();
      if (byte < 0) return;
      ++Position;
      if (byte == '\r') {
        if (Peek() == '\n') ++Position;
        return;
      }
    }
  }

  bool AtLineEnd() {
    if (!MayRead()) return true;
    for (;;) {
      const int byte = Peek();
      if (byte < 0 || byte == '\r') return true;
      if (byte > 0x20) return false;
      ++Position;
    }
  }
};

// What the reader's buffer must hold: the bytes of the model's last fill;
// in a file with holes, which the reader may pass in one step, the file's
// bytes at the offset of its own last fill.
bool BufferDiffers(const TextReader& reader, const ModelReader& model, bool holes) {
  if (reader.Count == 0) return false;  // the end of the file, a refusal, or not read yet
  if (reader.Count > FillSize || reader.BufferOffset > model.Bytes.size()) return true;
  if (!holes && reader.BufferOffset != model.FillStart) return true;
  const std::string_view held(reinterpret_cast<const char*>(reader.Buffer.data()), reader.Count);
  return held != model.Bytes.substr(reader.BufferOffset, holes ? reader.Count : FillSize);
}

// The numbers in `text`, at most `limit` of them, each at most `largest`.
std::vector<std::uint64_t> Numbers(std::string_view text, std::size_t limit,
                                   std::uint64_t largest) {
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = 0; at < text.size() && numbers.size() < limit;) {
    if (!IsDigit(text[at])) {
      ++at;
      continue;
    }
    std::uint64_t number = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(text[at] - '0'),
                                       largest);
    }
    numbers.push_back(number);
  }
  return numbers;
}

constexpr std::size_t HoleBlock = 4096;
// A hole may reach past a block read ahead, so that it is passed in one step;
// few and small, so that the model's walk over their bytes stays quick.
constexpr std::uint64_t MaxHoleBlocks = 20;
constexpr std::size_t MaxHoles = 2;

// Writes the file: `bytes` with the holes that `holes` asks for. Returns the
// file's bytes as a read gives them, and whether it has holes.
std::string WriteFile(const std::filesystem::path& path, std::string_view bytes,
                      std::string_view holes, bool& hasHoles) {
  std::vector<std::uint64_t> asked = Numbers(holes, 2 * MaxHoles, 1u << 20);
  std::vector<std::pair<std::size_t, std::uint64_t>> places;
  for (std::size_t i = 0; i + 1 < asked.size(); i += 2) {
    if (asked[i + 1] == 0) continue;
    places.emplace_back(std::min<std::size_t>(asked[i], bytes.size()),
                        std::min(asked[i + 1], MaxHoleBlocks));
  }
  std::sort(places.begin(), places.end());
  hasHoles = !places.empty();
  std::string content;
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) Fail("cannot write the reader's file");
  std::size_t taken = 0;
  const auto write = [&](std::string_view data) {
    if (::pwrite(handle, data.data(), data.size(), static_cast<off_t>(content.size())) !=
        static_cast<ssize_t>(data.size())) {
      Fail("cannot write the reader's file");
    }
    content.append(data);
  };
  for (const auto& [at, blocks] : places) {
    write(bytes.substr(taken, at - taken));
    taken = at;
    write(std::string((HoleBlock - content.size() % HoleBlock) % HoleBlock, '\0'));
    content.append(blocks * HoleBlock, '\0');  // not written: a hole
  }
  write(bytes.substr(taken));
  if (::ftruncate(handle, static_cast<off_t>(content.size())) != 0) {
    Fail("cannot size the reader's file");
  }
  ::close(handle);
  return content;
}

[[noreturn]] void Differs(std::size_t step, char operation, const std::string& detail) {
  std::fprintf(stderr, "step %zu ('%c'): %s\n", step, operation, detail.c_str());
  Fail("the reader differs from its rules");
}

void RunProgram(std::string_view program, std::string_view bytes, std::string_view refusals,
                std::string_view holes) {
  const std::filesystem::path path = ScratchDirectory() / "reader.txt";
  bool hasHoles = false;
  const std::string content = WriteFile(path, bytes, holes, hasHoles);
  refusedOffsets.clear();
  if (!hasHoles) refusedOffsets = Numbers(refusals, MaxRefusals, std::uint64_t{1} << 40);
  TextReader reader;
  OpenTextFile(reader, BuiltName(path));
  if (TakeIoStatus() != 0) Fail("cannot open the reader's file");
  ModelReader model{content};

  constexpr std::string_view Known = "irlset0fco";
  for (std::size_t step = 0; step < std::min(program.size(), MaxSteps); ++step) {
    char operation = program[step];
    if (Known.find(operation) == std::string_view::npos && !IsDigit(operation)) {
      operation = Known[static_cast<unsigned char>(operation) % Known.size()];
    }
    std::string detail;
    switch (operation) {
      case 'i': {
        const std::int32_t got = ReadInt(reader);
        const std::int32_t want = model.ReadInt();
        if (got != want)
          detail = "ReadInt " + std::to_string(got) + ", model " + std::to_string(want);
        break;
      }
      case 'r': {
        const long double got = ReadReal(reader);
        const RealModel want = model.ReadReal();
        if (want.Is == RealModel::Invalid && got != 0) {
          detail = "ReadReal of an invalid token is not 0";
        } else if (want.Is == RealModel::Valid && got != want.Value) {
          char text[120];
          std::snprintf(text, sizeof text, "ReadReal %La, model %La", got, want.Value);
          detail = text;
        }
        break;
      }
      case 'l':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        const std::size_t maxLength =
            operation == 'l' ? 255 : static_cast<std::size_t>(operation - '0');
        const Text got = ReadLineText(reader, maxLength);
        const std::string want = model.ReadLine(maxLength);
        if (got.View() != want) detail = "ReadLineText differs";
        break;
      }
      case 's':
        SkipLine(reader);
        model.SkipLine();
        break;
      case 'e': {
        const bool got = AtLineEnd(reader);
        if (got != model.AtLineEnd()) detail = "AtLineEnd differs";
        break;
      }
      case 't': {
        const std::int16_t got = TakeIoStatus();
        if (got != model.Status) detail = "TakeIoStatus " + std::to_string(got);
        model.Status = 0;
        break;
      }
      case 'f':
        refusedOffsets.clear();
        break;
      case 'c':
        CloseTextFile(reader);
        if (model.Open) {
          model.Open = false;
        } else {
          model.Status = StatusNotOpen;
        }
        break;
      case 'o':
        OpenTextFile(reader, BuiltName(path));
        model.Open = true;
        model.Position = 0;
        model.Fetched = 0;
        model.FillStart = 0;
        break;
    }
    if (detail.empty() && IoStatus != model.Status) {
      detail = "status " + std::to_string(IoStatus) + ", model " + std::to_string(model.Status);
    }
    if (detail.empty() && model.Open && reader.Mode == FileMode::Reading) {
      if (ReaderOffset(reader) != model.Position) {
        detail = "consumed " + std::to_string(ReaderOffset(reader)) + ", model " +
                 std::to_string(model.Position);
      } else if (BufferDiffers(reader, model, hasHoles)) {
        detail = "the buffer differs from the file at " + std::to_string(reader.BufferOffset);
      }
    }
    if (detail.empty() && model.Open != (reader.Mode == FileMode::Reading)) {
      detail = "open state differs";
    }
    if (!detail.empty()) Differs(step, operation, detail);
  }
  CloseTextFile(reader);
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  platform::Calls().Read = fuzz::RefusingRead;
  TakeIoStatus();
  const auto [program, bytes, refusals, holes] =
      fuzz::SplitParts<4>(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::RunProgram(program, bytes, refusals, holes);
  TakeIoStatus();
  fuzz::refusedOffsets.clear();
  platform::Calls().Read = platform::RealCalls().Read;
  return 0;
}
