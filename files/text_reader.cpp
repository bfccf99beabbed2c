#include "files/text_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/platform.h"
#include "files/status.h"

namespace grader {
namespace {

constexpr int EndOfData = -1;  // the end of the file, or a Ctrl-Z
constexpr int CtrlZ = CtrlZByte;
constexpr int CarriageReturn = CarriageReturnByte;
constexpr int LineFeed = 0x0A;
constexpr int LastBlank = LastBlankByte;

constexpr std::int32_t ExponentLimit = 4998;

// What a scan does with the bytes it reaches: a scan that only passes over
// blanks may pass a hole of the file (which reads as NUL bytes) in one step.
enum class Scan : bool { Reading, PassingBlanks };

// The next bytes of the block, up to a buffer's worth, into the buffer; a
// fill never holds bytes of two reads of the system.
bool FillFromBlock(TextReader& reader) {
  const std::size_t start = static_cast<std::size_t>(reader.BufferOffset - reader.BlockOffset);
  const std::size_t count = std::min(reader.Buffer.size(), reader.BlockCount - start);
  std::memcpy(reader.Buffer.data(), reader.Block.get() + start, count);
  reader.Count = count;
  return true;
}

// Fills the buffer again, with the bytes a read of a buffer's worth at the
// reader's offset would give: from the block while it lasts, else from the
// system, which is asked for a block (or for one buffer's worth, once a block
// read has been refused: a refusal then falls on the fill it always fell
// on). False at the end of the file, and when the read is refused, which the
// running operation then takes as the end of the file.
bool Refill(TextReader& reader, Scan scan) {
  reader.BufferOffset += reader.Count;
  reader.Position = 0;
  reader.Count = 0;
  if (IoStatus != 0) return false;
  const std::uint64_t blockEnd = reader.BlockOffset + reader.BlockCount;
  if (!reader.SmallReads && reader.BufferOffset >= reader.BlockOffset &&
      reader.BufferOffset < blockEnd) {
    return FillFromBlock(reader);
  }
  // The system's file position stands at the reader's offset here.
  if (scan == Scan::PassingBlanks) {
    const std::int64_t data = platform::SkipHole(reader.Handle, reader.BufferOffset);
    if (data > 0 && static_cast<std::uint64_t>(data) > reader.BufferOffset) {
      reader.BufferOffset = static_cast<std::uint64_t>(data);
    }
  }
  if (!reader.SmallReads) {
    const platform::ReadResult got =
        platform::ReadBytes(reader.Handle, reader.Block.get(), ReadAheadSize);
    if (got.Status == 0) {
      reader.BlockOffset = reader.BufferOffset;
      reader.BlockCount = got.Count;
      return got.Count > 0 && FillFromBlock(reader);
    }
    reader.SmallReads = true;  // the same offset again, a buffer's worth at a time
    reader.BlockCount = 0;
  }
  const platform::ReadResult got =
      platform::ReadBytes(reader.Handle, reader.Buffer.data(), reader.Buffer.size());
  if (got.Status != 0) {
    IoStatus = got.Status;
    return false;
  }
  reader.Count = got.Count;
  return got.Count > 0;
}

// The next byte, left unread, or EndOfData.
template <Scan S = Scan::Reading>
inline int PeekByte(TextReader& reader) {
  if (reader.Position == reader.Count && !Refill(reader, S)) return EndOfData;
  const int byte = reader.Buffer[reader.Position];
  return byte == CtrlZ ? EndOfData : byte;
}

inline void TakeByte(TextReader& reader) {
  ++reader.Position;
}

// The common start of every read: false when it must return its neutral result.
bool MayRead(TextReader& reader) {
  if (IoStatus != 0) return false;
  if (reader.Mode != FileMode::Reading) {
    IoStatus = StatusNotOpenForReading;
    return false;
  }
  return true;
}

// Skips blanks, then collects token bytes into `buffer` up to its size; the
// bytes behind a full buffer begin the next token.
template <std::size_t Limit>
std::string_view ScanToken(TextReader& reader, std::array<char, Limit>& buffer) {
  int byte = PeekByte<Scan::PassingBlanks>(reader);
  while (byte != EndOfData && byte <= LastBlank) {
    TakeByte(reader);
    byte = PeekByte<Scan::PassingBlanks>(reader);
  }
  std::size_t length = 0;
  while (length < Limit && byte != EndOfData && byte > LastBlank) {
    buffer[length++] = static_cast<char>(byte);
    TakeByte(reader);
    if (length < Limit) byte = PeekByte(reader);
  }
  return {buffer.data(), length};
}

void ReportBadNumber() {
  if (IoStatus == 0) IoStatus = StatusBadNumber;  // a refused read keeps its own status
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ParseInteger(std::string_view token, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i < token.size() && token[i] == '$') {
    ++i;
    if (i == token.size()) return false;
    std::uint32_t bits = 0;
    int significant = 0;  // hex digits behind the leading zeros; at most 8
    for (; i < token.size(); ++i) {
      const int digit = HexValue(token[i]);
      if (digit < 0) return false;
      if (bits == 0 && digit == 0) continue;
      if (++significant > 8) return false;
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    // Two's complement in 32 bits, and "-" negates within them.
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  if (i == token.size()) return false;
  constexpr std::int64_t Magnitude = 2147483648;  // of the most negative value
  std::int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!IsDigit(token[i])) return false;
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > Magnitude) return false;
  }
  if (!negative && magnitude == Magnitude) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

bool ParseReal(std::string_view token, long double& value) {
  if (token.size() > RealTokenLimit) return false;  // no scan makes one
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  // Every digit before and after the point, as one integer without leading
  // zeros, then "e" and the power of ten that scales it.
  std::array<char, RealTokenLimit + 16> plain;
  std::size_t length = 0;
  int taken = 0;  // digits and point
  int fractionDigits = 0;
  const auto keep = [&](char digit) {
    if (length > 0 || digit != '0') plain[length++] = digit;
  };
  for (; i < token.size() && IsDigit(token[i]); ++i, ++taken) keep(token[i]);
  if (i < token.size() && token[i] == '.') {
    ++taken;
    for (++i; i < token.size() && IsDigit(token[i]); ++i, ++taken, ++fractionDigits) {
      keep(token[i]);
    }
  }
  if (taken == 0) return false;
  std::int32_t exponent = 0;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
    if (!ParseInteger(token.substr(i + 1), exponent)) return false;
    if (exponent < -ExponentLimit || exponent > ExponentLimit) return false;
    i = token.size();
  }
  if (i != token.size()) return false;
  if (length == 0) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }

  // Plain digits and a decimal exponent are what the C library converts
  // correctly rounded (to nearest, ties to even) in every locale.
  plain[length++] = 'e';
  const auto end = std::to_chars(plain.data() + length, plain.data() + plain.size() - 1,
                                 exponent - fractionDigits)
                       .ptr;
  *end = '\0';
  const long double result = std::strtold(plain.data(), nullptr);
  if (std::isinf(result)) return false;  // rounds past the largest extended value
  value = negative ? -result : result;
  return true;
}

namespace {

// ReadInt on a token that lies wholly in the buffer, the common case, read
// and converted in one pass over the buffer. False, with the reader where it
// stood, when the token may go on behind the buffer; the byte scan then reads
// it.
bool ReadIntInBuffer(TextReader& reader, std::int32_t& value) {
  const unsigned char* const bytes = reader.Buffer.data();
  const std::size_t count = reader.Count;
  std::size_t at = reader.Position;
  while (at < count && bytes[at] <= LastBlank && bytes[at] != CtrlZ) ++at;
  if (at == count) return false;
  if (bytes[at] == CtrlZ) {  // the end of the data: an empty token
    reader.Position = at;
    value = 0;
    return true;
  }
  const std::size_t start = at;
  const std::size_t limit = std::min(count, start + IntTokenLimit);
  bool negative = false;
  if (bytes[at] == '+' || bytes[at] == '-') negative = bytes[at++] == '-';
  constexpr std::int64_t Magnitude = 2147483648;  // of the most negative value
  std::int64_t magnitude = 0;                     // held at Magnitude + 1 once it is past the range
  const std::size_t digits = at;
  for (; at < limit; ++at) {
    const unsigned digit = bytes[at] - unsigned{'0'};
    if (digit > 9) break;
    magnitude = std::min(magnitude * 10 + digit, Magnitude + 1);
  }
  const bool ended = at - start == IntTokenLimit || (at < count && bytes[at] <= LastBlank);
  if (ended && at > digits) {
    reader.Position = at;
    if (magnitude + (negative ? 0 : 1) > Magnitude) {  // -2147483648 is the one value of 2^31
      ReportBadNumber();
      value = 0;
    } else {
      value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    }
    return true;
  }
  // Anything else ("$" and hex digits, or no number at all), judged whole.
  while (at < limit && bytes[at] > LastBlank) ++at;
  if (at - start < IntTokenLimit && at == count) return false;
  reader.Position = at;
  const std::string_view token(reinterpret_cast<const char*>(bytes + start), at - start);
  if (!ParseInteger(token, value)) {
    ReportBadNumber();
    value = 0;
  }
  return true;
}

// ReadInt byte by byte, across fills: every case that ReadIntInBuffer leaves.
[[gnu::noinline]] std::int32_t ReadIntAcrossFills(TextReader& reader) {
  if (!MayRead(reader)) return 0;
  std::array<char, IntTokenLimit> buffer;
  const std::string_view token = ScanToken(reader, buffer);
  if (token.empty()) return 0;
  std::int32_t value = 0;
  if (!ParseInteger(token, value)) {
    ReportBadNumber();
    return 0;
  }
  return value;
}

}  // namespace

void MoveInBlock(TextReader& reader, std::uint64_t offset) {
  // Each fill the byte scan makes on its way takes a whole buffer's worth:
  // only the block's last fill is shorter, and it holds `offset`.
  reader.BufferOffset += (offset - reader.BufferOffset) / TextBufferSize * TextBufferSize;
  FillFromBlock(reader);
  reader.Position = static_cast<std::size_t>(offset - reader.BufferOffset);
}

std::int32_t ReadIntOutOfBlock(TextReader& reader) {
  std::int32_t value = 0;
  if (IoStatus == 0 && reader.Mode == FileMode::Reading && ReadIntInBuffer(reader, value)) {
    return value;
  }
  return ReadIntAcrossFills(reader);
}

long double ReadReal(TextReader& reader) {
  if (!MayRead(reader)) return 0;
  std::array<char, RealTokenLimit> buffer;
  const std::string_view token = ScanToken(reader, buffer);
  if (token.empty()) return 0;
  long double value = 0;
  if (!ParseReal(token, value)) {
    ReportBadNumber();
    return 0;
  }
  return value;
}

Text ReadLineText(TextReader& reader, std::size_t maxLength) {
  Text line;
  if (!MayRead(reader)) return line;
  if (maxLength > TextCapacity) maxLength = TextCapacity;
  while (line.Length() < maxLength) {
    const int byte = PeekByte(reader);
    if (byte == EndOfData || byte == CarriageReturn) break;
    const char stored = static_cast<char>(byte);
    line.Append(std::string_view(&stored, 1));
    TakeByte(reader);
  }
  return line;
}

void SkipLineAcrossFills(TextReader& reader) {
  if (!MayRead(reader)) return;
  for (;;) {
    const int byte = PeekByte<Scan::PassingBlanks>(reader);  // a NUL is dropped like any byte
    if (byte == EndOfData) return;
    TakeByte(reader);
    if (byte == CarriageReturn) {
      if (PeekByte(reader) == LineFeed) TakeByte(reader);
      return;
    }
  }
}

// AtLineEnd byte by byte, across fills.
bool AtLineEndAcrossFills(TextReader& reader) {
  if (!MayRead(reader)) return true;
  for (;;) {
    const int byte = PeekByte<Scan::PassingBlanks>(reader);
    if (byte == EndOfData || byte == CarriageReturn) return true;
    if (byte > LastBlank) return false;
    TakeByte(reader);
  }
}

}  // namespace grader
