/*
 * Turns raw bytes into printable text in one walk, writing what does not pass as \xNN. Shown
 * serves both UTF-8 forms: it judges ASCII byte by byte and asks SequenceLength how far a longer
 * character reaches, then copies it whole or escapes one byte. The ASCII form needs no such look
 * ahead, since it escapes all bytes from 0x80 up.
 */
#include "tool/shown_text.h"

#include <cstdint>

namespace grader::tool {
namespace {

void AppendHex(std::string& shown, unsigned char byte) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  shown += "\\x";
  shown += Digits[byte >> 4];
  shown += Digits[byte & 0x0F];
}

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The length of the valid UTF-8 sequence of more than one byte at `at`, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  std::uint32_t low = 0;  // the smallest code point of that length
  std::uint32_t point = 0;
  // C0 and C1 could only begin overlong forms, and F5 and up only points above U+10FFFF, so
  // neither range is a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    low = 0x80;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = 0x800;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = 0x10000;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which is U+20AC.
    point = point << 6 | (next & 0x3Fu);
  }
  if (point < low || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

std::string Shown(std::string_view bytes, bool listed) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      // A listed name has its backslashes escaped too, so that a literal \x41 becomes \x5Cx41 and
      // cannot pass for an escaped byte.
      const bool escaped =
          IsControl(byte) || (listed && (byte == '\\' || (byte == '-' && at == 0)));
      if (escaped) {
        AppendHex(shown, byte);
      } else {
        shown += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(bytes, at);
    if (length == 0) {
      // Only this byte is escaped and the next is tried afresh: E2 82 41 becomes \xE2\x82A.
      AppendHex(shown, byte);
      ++at;
    } else {
      shown.append(bytes.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  return Shown(bytes, false);
}

std::string ListedName(std::string_view bytes) {
  return Shown(bytes, true);
}

std::string AsciiShown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || IsControl(byte)) {
      AppendHex(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::size_t ShownWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (const char c : utf8) {
    // Following bytes (10xxxxxx) add nothing: C3 A9 counts as one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace grader::tool
