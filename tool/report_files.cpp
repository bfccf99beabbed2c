/*
 * Turns a finished Report into its written forms: two CSV tables, a JSON document, an HTML page
 * and a plain-text ranking. The functions that build text return it whole, and only
 * WriteReportFiles touches the disk. The CSV tables go through one writer that owns separators and
 * quoting, while the JSON is assembled from nested ordered objects so that keys keep the order
 * written here. Tests and rows count from 1 in the output and from 0 in the stored grades. The
 * task lists of the report and of each contestant are parallel and must have the same length and
 * order.
 */
#include "tool/report_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tool/report_html.h"
#include "tool/shown_text.h"
#include "tool/verdict_text.h"

namespace grader::tool {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The UTF-8 mark at the very start of the bytes, by which a spreadsheet recognizes the encoding.
// It is written once, before the first row.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Contains a semicolon, which is also the spreadsheet style's separator, so there a field of two
// joined problems comes out quoted.
constexpr std::string_view ProblemSeparator = "; ";

// Builds a CSV text field by field. The calls chain, each adds one field, and EndRow closes the
// line; the caller has to give every row the same number of fields, since nothing here counts
// them.
class CsvWriter {
 public:
  explicit CsvWriter(CsvStyle style) : style_(style) {
    if (style_.Excel) text_ += ByteOrderMark;
  }

  // A text from outside: in a spreadsheet's file a leading = + - @ would make
  // a formula of it, so there it is kept text by a leading quote.
  CsvWriter& Text(std::string_view value) {
    std::string field = ShownText(value);
    // The test looks at the first character after ShownText, the one that will really stand in the
    // file. A name such as =A1 becomes '=A1 in the spreadsheet style and stays =A1 in the plain
    // one.
    if (style_.Excel && !field.empty() &&
        std::string_view("=+-@").find(field[0]) != std::string_view::npos) {
      field.insert(0, "'");
    }
    return Raw(field);
  }

  // Goes past the formula guard of Text, so a negative number such as -5 stays a number in a
  // spreadsheet.
  CsvWriter& Number(std::int64_t value) { return Raw(fmt::format("{}", value)); }

  // A decimal number written with a point; a decimal comma for a spreadsheet.
  CsvWriter& Decimal(std::string value) {
    // In this style fields are parted by semicolons, so 0.55 can become 0,55 without needing
    // quotes.
    if (style_.Excel) std::replace(value.begin(), value.end(), '.', ',');
    return Raw(value);
  }

  // Keeps the column in place where there is no value: the separator is still written, so later
  // fields do not shift to the left.
  CsvWriter& Empty() { return Raw({}); }

  void EndRow() {
    text_ += "\r\n";
    first_ = true;
  }

  const std::string& Bytes() const { return text_; }

 private:
  // Every field passes through here. The separator goes before each field but the first of a row,
  // so no row ends with a stray one.
  CsvWriter& Raw(std::string_view field) {
    if (!first_) text_ += style_.Excel ? ';' : ',';
    first_ = false;
    const char separator = style_.Excel ? ';' : ',';
    // Only a field that holds the separator in use, a quote or a line break is quoted. The text
    // a,b is quoted in the plain style and left bare in the spreadsheet style.
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
      text_ += field;
      return *this;
    }
    text_ += '"';
    for (const char c : field) {
      // A quote inside a quoted field is doubled: a"b is written as "a""b".
      if (c == '"') text_ += '"';
      text_ += c;
    }
    text_ += '"';
    return *this;
  }

  CsvStyle style_;
  std::string text_;
  // True only until the row's first field, even an empty one, is written; EndRow sets it again.
  bool first_ = true;
};

std::string JoinedProblems(const ContestantResult& contestant) {
  std::string joined;
  for (const std::string& problem : contestant.Problems) {
    if (!joined.empty()) joined += ProblemSeparator;
    joined += problem;
  }
  return joined;
}

// Writes null for a missing number, so a reader can tell it from a real 0; the value passed is
// then ignored.
ordered_json NullableNumber(bool present, std::int64_t value) {
  return present ? ordered_json(value) : ordered_json(nullptr);
}

// One contestant's result for one task, with an entry for every test and row even when nothing was
// scored. The grades are read only when Scored is set; otherwise results, ticks and score are
// null, while the points still show what could be earned.
ordered_json TaskJson(const ContestTask& task, const TaskResult& result) {
  ordered_json tests = ordered_json::array();
  // A negative count is taken as 0 and gives an empty list.
  for (int test = 1; test <= std::max(task.Shape.Tests, 0); ++test) {
    ordered_json rows = ordered_json::array();
    for (int row = 1; row <= std::max(task.Shape.Rows, 0); ++row) {
      const std::string verdict = result.Scored ? result.Grades.Verdicts[test - 1][row - 1] : "";
      // Results is indexed by row and then test, but Verdicts by test and then row. Test 3, row 1
      // is Results[0][2] and Verdicts[2][0].
      rows.push_back({
          {"row", row},
          {"result", NullableNumber(result.Scored,
                                    result.Scored ? result.Grades.Results[row - 1][test - 1] : 0)},
          {"points", PointsAt(task, row, test)},
          {"verdict", VerdictUtf8(verdict)},
          {"kind", KindName(result.Scored ? KindOf(verdict) : VerdictKind::Empty)},
      });
    }
    const std::int32_t ticks = result.Scored ? result.Grades.Times[test - 1] : -1;
    tests.push_back({
        {"test", test},
        {"ticks", NullableNumber(result.Scored, ticks)},
        {"seconds", SecondsText(ticks)},
        {"rows", rows},
    });
  }
  ordered_json console = ordered_json::array();
  // Without a record the console stays an empty array, not null, so readers can go through it
  // either way.
  if (result.Record) {
    for (const std::string& line : result.Record->Console) console.push_back(ShownText(line));
  }
  return {
      {"task", ShownText(task.Name)},
      {"run", result.Run},
      {"recorded", result.Recorded},
      {"score", NullableNumber(result.Scored, result.Score)},
      {"problem",
       result.Problem.empty() ? ordered_json(nullptr) : ordered_json(ShownText(result.Problem))},
      {"console", console},
      {"tests", tests},
  };
}

}  // namespace

// One line for each contestant in the report's own order, with one column for each task between
// the name and the total.
std::string ScoresCsv(const Report& report, CsvStyle style) {
  CsvWriter csv(style);
  csv.Text("rank").Text("contestant");
  for (const ContestTask& task : report.Tasks) csv.Text(task.Name);
  csv.Text("total").Text("problems");
  csv.EndRow();
  for (const ContestantResult& contestant : report.Contestants) {
    csv.Number(contestant.Rank).Text(contestant.Name);
    for (const TaskResult& result : contestant.Tasks) {
      if (result.Scored) {
        csv.Number(result.Score);
      } else {
        // An empty cell, not 0, marks a task without a score.
        csv.Empty();
      }
    }
    csv.Number(contestant.Total).Text(JoinedProblems(contestant));
    csv.EndRow();
  }
  return csv.Bytes();
}

// One line for each contestant, task, test and row: a task of 2 tests with 3 rows gives 6 lines
// for each contestant.
std::string TestsCsv(const Report& report, CsvStyle style) {
  CsvWriter csv(style);
  for (const std::string_view head : {"contestant", "task", "test", "row", "result", "points",
                                      "verdict", "ticks", "seconds", "run"}) {
    csv.Text(head);
  }
  csv.EndRow();
  // Pointers are sorted instead of the contestants, which leaves the report in its order and
  // copies no results. They stay valid because the report is not changed here.
  std::vector<const ContestantResult*> byName;
  for (const ContestantResult& contestant : report.Contestants) byName.push_back(&contestant);
  std::sort(byName.begin(), byName.end(),
            [](const ContestantResult* a, const ContestantResult* b) { return a->Name < b->Name; });
  for (const ContestantResult* contestant : byName) {
    for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
      const ContestTask& task = report.Tasks[t];
      const TaskResult& result = contestant->Tasks[t];
      for (int test = 1; test <= std::max(task.Shape.Tests, 0); ++test) {
        for (int row = 1; row <= std::max(task.Shape.Rows, 0); ++row) {
          csv.Text(contestant->Name).Text(task.Name).Number(test).Number(row);
          if (result.Scored) {
            const std::int32_t ticks = result.Grades.Times[test - 1];
            csv.Number(result.Grades.Results[row - 1][test - 1])
                .Number(PointsAt(task, row, test))
                .Text(VerdictUtf8(result.Grades.Verdicts[test - 1][row - 1]))
                .Number(ticks)
                .Decimal(SecondsText(ticks));
          } else {
            // The same five columns as the scored branch, with only the points filled in, so that
            // the run still falls under its heading.
            csv.Empty().Number(PointsAt(task, row, test)).Empty().Empty().Empty();
          }
          csv.Text(result.Run);
          csv.EndRow();
        }
      }
    }
  }
  return csv.Bytes();
}

// The counts of tests and rows are raised to 0 here just as in TaskJson, so they agree with the
// lengths of the lists below.
std::string ResultsJson(const Report& report) {
  ordered_json tasks = ordered_json::array();
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    const ContestTask& task = report.Tasks[t];
    tasks.push_back({
        {"name", ShownText(task.Name)},
        {"tests", std::max(task.Shape.Tests, 0)},
        {"rows", std::max(task.Shape.Rows, 0)},
        {"points", task.Points},
        {"solved", report.Solved[t]},
    });
  }
  ordered_json contestants = ordered_json::array();
  for (const ContestantResult& contestant : report.Contestants) {
    ordered_json scores = ordered_json::array();
    for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
      scores.push_back(TaskJson(report.Tasks[t], contestant.Tasks[t]));
    }
    ordered_json problems = ordered_json::array();
    for (const std::string& problem : contestant.Problems) problems.push_back(ShownText(problem));
    contestants.push_back({
        {"name", ShownText(contestant.Name)},
        {"id", ListedName(contestant.Name)},
        {"rank", contestant.Rank},
        {"total", contestant.Total},
        {"problems", problems},
        {"tasks", scores},
    });
  }
  const ordered_json document = {
      {"format", "gradkit-results-1"},
      {"tasks", tasks},
      {"contestants", contestants},
  };
  // The library's dump throws on a string that is not valid UTF-8, so a new text field from
  // outside should pass through ShownText as the names and problems do.
  return document.dump(2) + "\n";
}

// Builds all cells first, since a column's width is known only once its longest cell is. The
// heading is row 0 and takes part in the widths.
std::string RankingTable(const Report& report) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head{"Rank", "Contestant"};
  for (const ContestTask& task : report.Tasks) head.push_back(ShownText(task.Name));
  head.push_back("Total");
  rows.push_back(head);
  for (const ContestantResult& contestant : report.Contestants) {
    std::vector<std::string> row{fmt::format("{}", contestant.Rank), ShownText(contestant.Name)};
    for (const TaskResult& result : contestant.Tasks) {
      row.push_back(result.Scored ? fmt::format("{}", result.Score) : "-");
    }
    row.push_back(fmt::format("{}", contestant.Total));
    rows.push_back(row);
  }
  std::vector<std::size_t> widths(head.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], ShownWidth(row[c]));
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Measured with the same ShownWidth as the column, not in bytes, so the difference cannot be
      // negative. Under the heading Rank, 4 wide, the rank 7 gets three spaces before it.
      const std::string padding(widths[c] - ShownWidth(row[c]), ' ');
      if (c > 0) line += "  ";
      line +=
          c == 1 ? row[c] + padding : padding + row[c];  // names to the left, numbers to the right
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + "\n";
  }
  bool any = false;
  for (const ContestantResult& contestant : report.Contestants) {
    for (const std::string& problem : contestant.Problems) {
      // The heading is written with the first problem found, so a report without problems ends
      // after the table.
      if (!any) table += "Problems:\n";
      any = true;
      table += fmt::format("  {}: {}\n", ShownText(contestant.Name), ShownText(problem));
    }
  }
  return table;
}

bool WriteReportFiles(const Report& report, const std::filesystem::path& out, CsvStyle style,
                      std::string& error) {
  // The files are built and written one after another, and the first failure stops the chain with
  // its error. Files written before it stay in place. The style affects only the two CSV files.
  return WriteFileAtomically(out / "scores.csv", ScoresCsv(report, style), error) &&
         WriteFileAtomically(out / "tests.csv", TestsCsv(report, style), error) &&
         WriteFileAtomically(out / "results.json", ResultsJson(report), error) &&
         WriteFileAtomically(out / "index.html", ResultsPage(report), error);
}

}  // namespace grader::tool
