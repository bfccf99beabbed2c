#include "tool/text/shown_text.h"

#include <utf8proc.h>

#include <cstdint>

namespace grader::tool {
namespace {

constexpr char Backslash = '\\';

void AppendHex(std::string& shown, unsigned char byte) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  shown += "\\x";
  shown += Digits[byte >> 4];
  shown += Digits[byte & 0x0F];
}

void AppendHexBytes(std::string& shown, std::string_view bytes) {
  for (const char c : bytes) AppendHex(shown, static_cast<unsigned char>(c));
}

// Characters that move, hide or reorder what stands around them on a line:
// controls, format characters (bidirectional overrides, zero widths) and the
// line and paragraph separators.
bool HidesLayout(std::int32_t point) {
  switch (utf8proc_category(point)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// True when `bytes` begins with an escape as the shown forms write it.
bool IsEscape(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == Backslash && bytes[1] == 'x' && IsHexDigit(bytes[2]) &&
         IsHexDigit(bytes[3]);
}

enum class Form : std::uint8_t { Text, Listed, Again };

std::string Shown(std::string_view bytes, Form form) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    // Printable ASCII but the backslash (and a listed name's leading "-")
    // stands for itself: the common byte, taken without decoding.
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != Backslash && !(form == Form::Listed && at == 0)) {
      shown += bytes[at++];
      continue;
    }
    const std::string_view rest = bytes.substr(at);
    if (form == Form::Again && IsEscape(rest)) {
      shown.append(rest.substr(0, 4));
      at += 4;
      continue;
    }
    std::int32_t point = -1;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(rest.data()),
                         static_cast<utf8proc_ssize_t>(rest.size()), &point);
    if (length <= 0) {  // not UTF-8: this byte alone
      AppendHex(shown, static_cast<unsigned char>(rest[0]));
      ++at;
      continue;
    }
    const std::string_view character = rest.substr(0, static_cast<std::size_t>(length));
    const bool escaped = HidesLayout(point) || point == Backslash ||
                         (form == Form::Listed && at == 0 && point == '-');
    if (escaped) {
      AppendHexBytes(shown, character);
    } else {
      shown.append(character);
    }
    at += character.size();
  }
  return shown;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  return Shown(bytes, Form::Text);
}

std::string ListedName(std::string_view bytes) {
  return Shown(bytes, Form::Listed);
}

std::string ShownAgain(std::string_view shown) {
  return Shown(shown, Form::Again);
}

std::string AsciiShown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == Backslash) {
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
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace grader::tool
