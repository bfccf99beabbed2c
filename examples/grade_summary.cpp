// Shows a grade file on a terminal: first the file itself, line by line, with
// every byte that a terminal would not show as it is written as \xNN; then a
// table with the result, the run time and the verdict of every test, where the
// grader's own verdict texts appear in UTF-8.
//
//   grade_summary GRADE_FILE
//
// The grade file has no header: its last line holds one time per test, and
// every test has one result in each results line and one verdict line per
// score row, so the line count gives the number of score rows.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct KnownText {
  std::string_view Bytes;  // as the grader writes it, in its old code pages
  std::string_view Utf8;
};

// The grader's fixed verdict texts: those of the checker, of test preparation
// and of a missing program.
constexpr std::array<KnownText, 13> KnownTexts = {{
    {"HELYES", "HELYES"},
    {"HIBA: Output form\xE1tum hiba", "HIBA: Output formátum hiba"},
    {"HIBA: nincs megold\xA0s", "HIBA: nincs megoldás"},
    {"HIBA: van megold\xA0s", "HIBA: van megoldás"},
    {"HIBA: hib\xA0s sorsz\xA0m", "HIBA: hibás sorszám"},
    {"HIBA: a macska elfogja az egeret", "HIBA: a macska elfogja az egeret"},
    {"HIBA: az \xA3t nem az B-valeg\x82rjukn\xA0l v\x82gz\x8B"
     "dik",
     "HIBA: az út nem az B-valegérjuknál végződik"},
    {"HIBA: Id\xF5limit t\xFAll\xE9p\xE9s", "HIBA: Időlimit túllépés"},
    {"HIBA: Nincs output \xE1llom\xE1ny", "HIBA: Nincs output állomány"},
    {"TEST ERROR: Time file not found", "TEST ERROR: Time file not found"},
    {"TEST ERROR: Test input not found", "TEST ERROR: Test input not found"},
    {"TEST ERROR: Test output not found", "TEST ERROR: Test output not found"},
    {"HIBA: nincs EXE \xE1llom\xE1ny!", "HIBA: nincs EXE állomány!"},
}};

constexpr double TicksPerSecond = 18.2;
constexpr long NoStatusTime = 999;

// Printable ASCII as it is; control bytes, DEL and bytes above 127 as \xNN.
std::string Escaped(std::string_view bytes) {
  std::string shown;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      shown += byte;
    } else {
      std::array<char, 5> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02X", value);
      shown += hex.data();
    }
  }
  return shown;
}

std::string Readable(std::string_view text) {
  for (const KnownText& known : KnownTexts) {
    if (known.Bytes == text) return std::string(known.Utf8);
  }
  return Escaped(text);
}

struct Lines {
  std::vector<std::string> Text;  // without their CR LF
  bool LastEnded = true;          // whether the last line has its CR LF
};

Lines SplitLines(const std::string& bytes) {
  Lines lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.Text.push_back(bytes.substr(start));
      lines.LastEnded = false;
      break;
    }
    lines.Text.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The numbers of a line, separated by spaces; false when something else is there.
bool Numbers(const std::string& line, std::vector<long>& numbers) {
  std::istringstream in(line);
  std::string token;
  while (in >> token) {
    long number = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (error != std::errc() || end != token.data() + token.size()) return false;
    numbers.push_back(number);
  }
  return true;
}

struct Grades {
  std::size_t Tests = 0;
  std::size_t Rows = 0;
  std::vector<std::vector<long>> Results;       // [row][test]
  std::vector<std::vector<std::string>> Texts;  // [test][row]
  std::vector<long> Times;                      // [test]
};

// Reads the grades back from the lines; false when they do not have the layout.
bool ParseGrades(const Lines& lines, Grades& grades) {
  if (lines.Text.empty() || !lines.LastEnded) return false;
  if (!Numbers(lines.Text.back(), grades.Times)) return false;
  grades.Tests = grades.Times.size();
  const std::size_t others = lines.Text.size() - 1;
  if (others % (grades.Tests + 1) != 0) return false;
  grades.Rows = others / (grades.Tests + 1);

  for (std::size_t row = 0; row < grades.Rows; ++row) {
    std::vector<long> results;
    if (!Numbers(lines.Text[row], results) || results.size() != grades.Tests) return false;
    grades.Results.push_back(results);
  }
  std::size_t line = grades.Rows;
  for (std::size_t test = 1; test <= grades.Tests; ++test) {
    std::vector<std::string> texts;
    for (std::size_t row = 1; row <= grades.Rows; ++row, ++line) {
      std::array<char, 64> head{};
      std::snprintf(head.data(), head.size(), "%2zu.%zu ", test, row);
      if (lines.Text[line].rfind(head.data(), 0) != 0) return false;
      texts.push_back(lines.Text[line].substr(std::string_view(head.data()).size()));
    }
    grades.Texts.push_back(texts);
  }
  return true;
}

// Ticks and seconds, 13 characters.
std::string Time(long ticks) {
  std::array<char, 64> shown{};
  if (ticks < 0) {
    std::snprintf(shown.data(), shown.size(), "%5s %7s", "none", "");
  } else {
    std::snprintf(shown.data(), shown.size(), "%5ld %7.2f", ticks, ticks / TicksPerSecond);
  }
  return shown.data();
}

void ShowSummary(const Grades& grades) {
  std::cout << grades.Tests << (grades.Tests == 1 ? " test, " : " tests, ") << grades.Rows
            << (grades.Rows == 1 ? " score row" : " score rows")
            << "; times in ticks and seconds (18.2 ticks a second)\n";
  if (grades.Tests == 0) return;
  std::cout << "  Test  Result  Ticks Seconds  Verdict\n";
  std::size_t nonZero = 0;
  for (std::size_t test = 0; test < grades.Tests; ++test) {
    // A test shows its time even when the task has no score rows.
    const std::size_t lines = std::max<std::size_t>(grades.Rows, 1);
    for (std::size_t row = 0; row < lines; ++row) {
      std::array<char, 64> head{};
      if (grades.Rows <= 1) {
        std::snprintf(head.data(), head.size(), "%6zu", test + 1);
      } else {
        std::snprintf(head.data(), head.size(), "%4zu.%zu", test + 1, row + 1);
      }
      std::array<char, 64> result{};
      std::string verdict;
      if (row < grades.Rows) {
        const long value = grades.Results[row][test];
        if (value != 0) ++nonZero;
        std::snprintf(result.data(), result.size(), "%8ld", value);
        const std::string& text = grades.Texts[test][row];
        verdict = text.empty() ? "(empty)" : Readable(text);
      } else {
        std::snprintf(result.data(), result.size(), "%8s", "-");
        verdict = "(no score rows)";
      }
      std::cout << head.data() << result.data() << "  "
                << (row == 0 ? Time(grades.Times[test]) : std::string(13, ' ')) << "  " << verdict
                << "\n";
    }
  }
  std::cout << "Non-zero results: " << nonZero << " of " << grades.Tests * grades.Rows << "\n";
  if (std::find(grades.Times.begin(), grades.Times.end(), NoStatusTime) != grades.Times.end()) {
    std::cout
        << "(999 ticks is also what the grader records when the runner gave a negative status;\n"
           " the time limit is then checked against the run time itself.)\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: grade_summary GRADE_FILE\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "grade_summary: cannot read " << path << "\n";
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Lines lines = SplitLines(bytes);

  std::cout << "Grade file " << path.filename().string() << ", " << bytes.size() << " bytes, "
            << lines.Text.size() << " lines (without their CR LF; bytes that a terminal would not"
            << " show as \\xNN):\n";
  for (std::size_t i = 0; i < lines.Text.size(); ++i) {
    const bool ended = i + 1 < lines.Text.size() || lines.LastEnded;
    const std::string shown = Escaped(lines.Text[i]);
    std::cout << "  |" << (shown.empty() ? "" : " ") << shown << (ended ? "" : "   (no line end)")
              << "\n";
  }

  Grades grades;
  if (!ParseGrades(lines, grades)) {
    std::cout << "The file does not have the layout of a grade file.\n";
    return 1;
  }
  ShowSummary(grades);
  return 0;
}
