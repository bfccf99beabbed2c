/*
 * Recognises a stored verdict by its exact bytes in one constant table, which also gives its code
 * page, kind and language. The public functions look the text up there independently, so they need
 * no order of calls and share no changing state. For display, a match goes byte by byte through
 * its page into UTF-8, while a text without a match has no known page and gets its odd bytes
 * escaped. Lookups need the raw stored bytes: once decoded, a text with accented letters no longer
 * matches.
 */
#include "tool/text/verdict_text.h"

#include <array>

#include "checker/answer.h"
#include "grading/contest_file.h"
#include "grading/test_preparation.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// Bytes 0x80 to 0xFF of a code page as Unicode code points; 0 where the page
// has no printable character.
using CodePage = std::array<char16_t, 128>;

// The old DOS code page of Central Europe (852).
constexpr CodePage DosLatin2 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151,
    0x00EE, 0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x0104, 0x0105, 0x017D, 0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557,
    0x255D, 0x017B, 0x017C, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB,
    0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161, 0x0154, 0x00DA, 0x0155, 0x0170,
    0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// ISO-8859-2; its control bytes 0x80 to 0x9F are not characters.
constexpr CodePage IsoLatin2 = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x00A0, 0x0104, 0x02D8, 0x0141,
    0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165,
    0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// One row of the table below. Page is followed without a null check, so each row must name a page.
// The array's size has to agree with its rows: a spare one would have empty Bytes and a null Page,
// and an empty verdict would match it.
struct KnownText {
  std::string_view Bytes;
  const CodePage* Page;
  VerdictKind Kind;
  std::string_view Language;  // of the text: "hu" or "en"
};

// The checker writes its format-error text in ISO-8859-2 and its other
// texts in 852; test preparation and the missing program use ISO-8859-2.
constexpr std::array<KnownText, 13> KnownTexts = {{
    {VerdictTexts[static_cast<int>(Verdict::FormatError)], &IsoLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::NoSolution)], &DosLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::HasSolution)], &DosLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::WrongVertex)], &DosLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::Caught)], &DosLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::NotAHole)], &DosLatin2, VerdictKind::Wrong, "hu"},
    {VerdictTexts[static_cast<int>(Verdict::Correct)], &DosLatin2, VerdictKind::Correct, "hu"},
    {TimeFileMissingVerdict, &IsoLatin2, VerdictKind::TestError, "en"},
    {TimeLimitVerdict, &IsoLatin2, VerdictKind::TimeLimit, "hu"},
    {NoOutputVerdict, &IsoLatin2, VerdictKind::NoOutput, "hu"},
    {TestInputMissingVerdict, &IsoLatin2, VerdictKind::TestError, "en"},
    {TestOutputMissingVerdict, &IsoLatin2, VerdictKind::TestError, "en"},
    {NoProgramMessage, &IsoLatin2, VerdictKind::NoProgram, "hu"},
}};

// Compares whole texts, so one extra space or line end makes a text unknown. Of rows with equal
// bytes the first would win. The pointer leads into the constant table and stays valid.
const KnownText* Known(std::string_view bytes) {
  for (const KnownText& known : KnownTexts) {
    if (known.Bytes == bytes) return &known;
  }
  return nullptr;
}

// Writes one to three bytes, enough because the pages hold 16-bit values; a point above 0xFFFF
// would need a fourth. Example: 0x0151 gives 0xC0 | 5 and 0x80 | 0x11, the bytes C5 91.
void AppendUtf8(std::string& text, char32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | point >> 6);
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | point >> 12);
    text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The same letter has different bytes in the two pages: 0x8B in DosLatin2 and 0xF5 in IsoLatin2
// both give 0x0151.
std::string Decoded(std::string_view bytes, const CodePage& page) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t point = byte < 0x80 ? byte : page[byte - 0x80];
    // A zero in the page marks a byte without a character, so 0x8B under IsoLatin2 comes out as
    // the four characters \x8B. ASCII controls are escaped too, which keeps a line break out of
    // the result.
    if (point == 0 || (byte < 0x80 && (byte < 0x20 || byte == 0x7F))) {
      text += AsciiShown(std::string_view(&c, 1));
    } else {
      AppendUtf8(text, point);
    }
  }
  return text;
}

}  // namespace

std::string VerdictUtf8(std::string_view bytes) {
  if (const KnownText* known = Known(bytes)) return Decoded(bytes, *known->Page);
  return AsciiShown(bytes);
}

// The view returned refers to a string literal, not to `bytes`, so it may outlive the argument.
std::string_view VerdictLanguage(std::string_view bytes) {
  const KnownText* known = Known(bytes);
  return known != nullptr ? known->Language : std::string_view{};
}

// Empty input is settled before the lookup, so it never counts as Other.
VerdictKind KindOf(std::string_view bytes) {
  if (bytes.empty()) return VerdictKind::Empty;
  if (const KnownText* known = Known(bytes)) return known->Kind;
  return VerdictKind::Other;
}

// With no default case, compilers can warn when a new kind is not handled here.
std::string_view KindName(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::Empty:
      return "empty";
    case VerdictKind::Correct:
      return "correct";
    case VerdictKind::Wrong:
      return "wrong";
    case VerdictKind::TimeLimit:
      return "time-limit";
    case VerdictKind::NoOutput:
      return "no-output";
    case VerdictKind::NoProgram:
      return "no-program";
    case VerdictKind::TestError:
      return "test-error";
    case VerdictKind::Other:
      // Leaves the switch for the final return, which also serves a value outside the enumeration.
      break;
  }
  return "other";
}

}  // namespace grader::tool
