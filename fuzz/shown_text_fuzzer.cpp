// The shown forms of untrusted text on arbitrary bytes: the shown text, the
// listed name, the HTML escaping and the CSV field. Nothing unprintable and
// no markup comes out raw, every output is valid UTF-8, and the listed name
// maps back to the one name it was made of.
#include <utf8proc.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tool/report/report.h"
#include "tool/report/report_files.h"
#include "tool/report/report_html.h"
#include "tool/text/shown_text.h"

namespace grader::fuzz {
namespace {

// Upper case digits alone count, so Unshown leaves `\xe1` as four plain characters; -1 marks a
// character that is no such digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a shown form stands for: each \xNN is the byte NN.
std::string Unshown(std::string_view shown) {
  std::string bytes;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    // All four characters must be there: a tail such as `\x4` is copied as it stands. `\x5C` gives
    // 5 * 16 + 12 = 92, the backslash, which is not scanned again, so `\x5Cx41` becomes the text
    // `\x41` and not "A".
    if (shown[at] == '\\' && at + 3 < shown.size() && shown[at + 1] == 'x' &&
        HexValue(shown[at + 2]) >= 0 && HexValue(shown[at + 3]) >= 0) {
      bytes += static_cast<char>(HexValue(shown[at + 2]) * 16 + HexValue(shown[at + 3]));
      at += 3;
    } else {
      bytes += shown[at];
    }
  }
  return bytes;
}

// Valid UTF-8 holding no control, format or separator character but the
// line ends `allowed` lets through.
void ExpectPrintable(std::string_view text, std::string_view what, std::string_view allowed = {}) {
  for (std::size_t at = 0; at < text.size();) {
    std::int32_t point = -1;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                         static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    // Checked before the category lookup and the step below, which both need a decoded character
    // and a positive length.
    if (length <= 0) Fail(std::string(what) + ": not valid UTF-8");
    const utf8proc_category_t category = utf8proc_category(point);
    const bool hidden = category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF ||
                        category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
    // Without the bound of 0x80 the narrowing to char could let a wide character through: U+200D,
    // a format character, would narrow to 0x0D and pass as an allowed "\r".
    if (hidden &&
        !(point < 0x80 && allowed.find(static_cast<char>(point)) != std::string_view::npos)) {
      Fail(std::string(what) + ": a control or format character came out raw");
    }
    at += static_cast<std::size_t>(length);
  }
}

// The rows of a CSV text, each field unquoted.
std::vector<std::vector<std::string>> CsvRows(std::string_view csv, char separator) {
  // There is a current row and field from the start, so back() is valid throughout. A text that
  // ends in a line end therefore yields one last row holding a single empty field.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t at = 0; at < csv.size(); ++at) {
    const char c = csv[at];
    if (quoted) {
      // The doubled quote has to be tried before the closing one: `"a""b"` is the single field
      // `a"b`.
      if (c == '"' && at + 1 < csv.size() && csv[at + 1] == '"') {
        rows.back().back() += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n') {
      ++at;
      rows.emplace_back(1);
    } else if (c == separator) {
      rows.back().emplace_back();
    } else {
      rows.back().back() += c;
    }
  }
  return rows;
}

// Puts the same text in two columns of a one-contestant report, then parses the CSV back to see
// that it stayed within its fields.
void CheckCsv(const std::string& name, bool excel) {
  tool::Report report;
  tool::ContestantResult contestant;
  contestant.Name = name;
  contestant.Rank = 1;
  contestant.Problems = {name};
  report.Contestants.push_back(contestant);
  const std::string csv = tool::ScoresCsv(report, tool::CsvStyle{excel});
  // The spreadsheet form begins with its byte-order mark, on purpose.
  const std::string_view mark = "\xEF\xBB\xBF";
  // The mark is U+FEFF, a format character that ExpectPrintable would refuse, so it is taken off
  // first, and only at the very start.
  const std::string_view body = excel && csv.rfind(mark, 0) == 0
                                    ? std::string_view(csv).substr(mark.size())
                                    : std::string_view(csv);
  ExpectPrintable(body, "CSV", "\r\n");
  const auto rows = CsvRows(body, excel ? ';' : ',');
  // The three rows are the head, the contestant and the empty rest after the last line end. The
  // indexing below relies on this count.
  if (rows.size() != 3 || !rows[2].front().empty()) Fail("CSV: a name broke the rows");
  const std::vector<std::string>& head = rows[0];
  const std::vector<std::string>& row = rows[1];
  // Equal lengths also keep row[field] in range in the loop below.
  if (row.size() != head.size()) Fail("CSV: a name broke the row into other fields");
  std::string expected = tool::ShownText(name);
  // A spreadsheet may take a field with such a first character for a formula, so `=1` is expected
  // as `'=1`. The shown form decides, not the raw name.
  if (!expected.empty() && std::string_view("=+-@").find(expected[0]) != std::string_view::npos) {
    expected = "'" + expected;
  }
  for (std::size_t field = 0; field < head.size(); ++field) {
    const bool named = head[field] == "contestant" || head[field] == "problems";
    if (named && row[field] != expected) Fail("CSV: the field is not the shown name");
  }
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  // Built with its length, so NUL bytes in the input are kept.
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string shown = tool::ShownText(bytes);
  fuzz::ExpectPrintable(shown, "ShownText");
  // Getting the input back means no two texts share a shown form. It also forces a backslash that
  // begins a literal `\x41` in the input to be escaped, or it would come back as "A".
  if (fuzz::Unshown(shown) != bytes) fuzz::Fail("ShownText: the shown form maps to another text");
  if (tool::ShownAgain(shown) != shown) fuzz::Fail("ShownAgain changed a shown form");
  fuzz::ExpectPrintable(tool::ShownAgain(bytes), "ShownAgain");

  const std::string listed = tool::ListedName(bytes);
  fuzz::ExpectPrintable(listed, "ListedName");
  // The name must still map back, so a leading dash has to come out escaped, as in `\x2D`: 2 * 16
  // + 13 = 45.
  if (!listed.empty() && listed[0] == '-') fuzz::Fail("ListedName: reads as an option");
  if (fuzz::Unshown(listed) != bytes) fuzz::Fail("ListedName: maps back to another name");

  const std::string ascii = tool::AsciiShown(bytes);
  for (const char c : ascii) {
    // Stricter than ExpectPrintable: the two UTF-8 bytes of an accented letter, such as 0xC3 0xA9,
    // are refused here.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      fuzz::Fail("AsciiShown: a byte outside printable ASCII came out raw");
    }
  }
  if (fuzz::Unshown(ascii) != bytes) fuzz::Fail("AsciiShown: maps to another text");

  const std::string html = tool::HtmlEscaped(bytes);
  fuzz::ExpectPrintable(html, "HtmlEscaped");
  if (html.find_first_of("<>\"'") != std::string::npos)
    fuzz::Fail("HtmlEscaped: markup came out raw");
  // Each & must begin one of the five entities. compare stops at the end of the string, so a cut
  // `&l` there is simply unequal.
  for (std::size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
    if (html.compare(at, 4, "&lt;") != 0 && html.compare(at, 4, "&gt;") != 0 &&
        html.compare(at, 5, "&amp;") != 0 && html.compare(at, 6, "&quot;") != 0 &&
        html.compare(at, 5, "&#39;") != 0) {
      fuzz::Fail("HtmlEscaped: a raw &");
    }
  }

  fuzz::CheckCsv(bytes, false);
  fuzz::CheckCsv(bytes, true);
  return 0;
}
