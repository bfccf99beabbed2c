/*
 * Turns a finished report into texts: two CSV tables, a JSON document, a plain ranking table and,
 * through ResultsPage, two pages. CsvWriter keeps the separators, quoting and line ends of both
 * CSV texts in one place, while the JSON grows by nested functions, from report to contestant to
 * task, that append to a string passed down. The two texts with an entry for each test are built
 * in runs of contestants; each run has its own string and its own map of verdict texts, so runs
 * share only data they read. A score that was not reached is written as an empty field, null or a
 * dash, which keeps it apart from a score of 0.
 */
#include "tool/report/report_files.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <map>

#include "tool/records/time_record.h"
#include "tool/report/report_html.h"
#include "tool/system/parallel.h"
#include "tool/text/shown_text.h"
#include "tool/text/verdict_text.h"

namespace grader::tool {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Holds the field separator of the Excel style, so a list joined from two or more items is quoted
// there by CsvWriter, while in the comma style this text alone causes no quoting.
constexpr std::string_view ProblemSeparator = "; ";

// A number in decimal, as "{}" writes it.
void AppendNumber(std::string& text, std::int64_t value) {
  // The longest std::int64_t has 19 digits and a sign, 20 characters, so std::to_chars always has
  // room here and its error code needs no look.
  std::array<char, 24> digits;
  text.append(digits.data(),
              std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

// Builds CSV text field by field; the calls chain, and EndRow closes a row. The separator goes
// before each field but the first of a row, so callers never write one themselves. The style
// decides both the separator and what has to be quoted, so a field made by TextField may only go
// into a writer of the same style.
class CsvWriter {
 public:
  // A whole file, with room for `room` bytes.
  CsvWriter(CsvStyle style, std::size_t room) : style_(style) {
    text_.reserve(room);
    // Only a whole file gets the mark. The other constructor leaves it out, since its rows land in
    // the middle of a file.
    if (style_.Excel) text_ += ByteOrderMark;
  }

  // Rows that go into a file after others, onto `rows` and its room.
  CsvWriter(CsvStyle style, std::string&& rows) : style_(style), text_(std::move(rows)) {}

  // A text from outside: a spreadsheet opens a field that begins with one of
  // = + - @ TAB CR as a formula in either form of the file, so such a field
  // is kept text by a leading quote.
  CsvWriter& Text(std::string_view value) { return Field(TextField(value)); }

  // What Text writes of `value` (bar the separator before it), for a text
  // written on many rows.
  std::string TextField(std::string_view value) const {
    // The order matters: the formula check looks at the text as it will be written, and quoting
    // comes last so that the added quote ends up inside the quoted field. In the Excel style
    // "=1;2" becomes '=1;2 and then "'=1;2" with its double quotes.
    std::string field = ShownText(value);
    if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos) {
      field.insert(0, "'");
    }
    return Quoted(field);
  }

  // A field that TextField made.
  CsvWriter& Field(std::string_view field) {
    // Writes the field as it is: quoting must be done already, or a separator inside it would
    // split it into two columns.
    Separate();
    text_ += field;
    return *this;
  }

  // Skips the formula guard on purpose of type: a negative number begins with '-' but must stay a
  // number, and digits with a sign never need quoting.
  CsvWriter& Number(std::int64_t value) {
    Separate();
    AppendNumber(text_, value);
    return *this;
  }

  // A decimal number written with a point; a decimal comma for a spreadsheet.
  CsvWriter& Decimal(std::string value) {
    // "1.25" becomes "1,25", which needs no quotes because the separator of this style is ';'.
    if (style_.Excel) std::replace(value.begin(), value.end(), '.', ',');
    return Raw(value);
  }

  // Still writes the separator, so the columns after an empty field keep their places.
  CsvWriter& Empty() { return Raw({}); }

  void EndRow() {
    text_ += "\r\n";
    // Without this the next row would begin with a separator and be shifted by one column.
    first_ = true;
  }

  std::string Take() && { return std::move(text_); }

 private:
  // Quotes where needed but adds no leading quote, so it is for texts made here, not for names or
  // messages from outside.
  CsvWriter& Raw(std::string_view field) { return Field(Quoted(field)); }

  void Separate() {
    if (!first_) text_ += style_.Excel ? ';' : ',';
    first_ = false;
  }

  // Quotes only a field that holds the separator in use, a double quote or a line break, and
  // doubles the quotes inside: a "b" becomes "a ""b""". The field a,b is quoted in the comma style
  // but left bare in the Excel style.
  std::string Quoted(std::string_view field) const {
    const char separator = style_.Excel ? ';' : ',';
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
      return std::string(field);
    }
    std::string quoted = "\"";
    for (const char c : field) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    return quoted + '"';
  }

  CsvStyle style_;
  std::string text_;
  bool first_ = true;
};

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ProblemSeparator;
    joined += item;
  }
  return joined;
}

std::string JoinedProblems(const ContestantResult& contestant) {
  std::string joined;
  for (const std::string& problem : contestant.Problems) {
    if (!joined.empty()) joined += ProblemSeparator;
    joined += problem;
  }
  return joined;
}

// A JSON string of text that is already shown: valid UTF-8 with no control
// bytes, so only the quote and the backslash need escaping.
std::string JsonText(std::string_view shown) {
  std::string text = "\"";
  for (const char c : shown) {
    if (c == '"' || c == '\\') text += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      text += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
      continue;
    }
    text += c;
  }
  text += '"';
  return text;
}

// The value is ignored when not present, so callers may pass any placeholder.
std::string JsonNumber(bool present, std::int64_t value) {
  return present ? fmt::format(FMT_COMPILE("{}"), value) : "null";
}

// A text made of a verdict once for each distinct verdict: a report holds
// few distinct texts on many rows.
template <typename Make>
const std::string& MadeOnce(std::map<std::string, std::string, std::less<>>& made,
                            std::string_view verdict, Make make) {
  // The key is the verdict alone, so one map must serve one kind of text only: mixing CSV and JSON
  // makers, or two CSV styles, would return the wrong text. The map takes no lock and belongs to
  // one run. std::less<> lets the lookup use the view without making a string, and the returned
  // reference stays valid as later verdicts are added.
  auto found = made.find(verdict);
  if (found == made.end()) found = made.emplace(std::string(verdict), make(verdict)).first;
  return found->second;
}

// An empty list gives "[]". A size above 1 means that an item follows the opening bracket, which
// holds as long as `show` returns some text; it must return finished JSON, since nothing is
// escaped here.
template <typename List, typename Show>
std::string JsonList(const List& items, Show show) {
  std::string text = "[";
  for (const auto& item : items) {
    if (text.size() > 1) text += ", ";
    text += show(item);
  }
  return text + "]";
}

// A row's verdict and its kind, as results.json holds them.
std::string VerdictJson(std::string_view verdict, VerdictKind kind) {
  // Not a complete JSON value: the text closes the verdict's string and goes on with a second key,
  // so it fits only right after "verdict": inside an object.
  return fmt::format(FMT_COMPILE("{}, \"kind\": \"{}\""), JsonText(VerdictUtf8(verdict)),
                     KindName(kind));
}

// One task of one contestant: how the run went, and a line per test. The
// rows' verdicts, with their kinds, are made once a text into `verdicts`.
void TaskJson(const ContestTask& task, const TaskResult& result, bool last, std::string& json,
              std::map<std::string, std::string, std::less<>>& verdicts) {
  // Made on the first call and only read afterwards; the language makes that first initialisation
  // safe when several threads arrive together.
  static const std::string noVerdict = VerdictJson("", VerdictKind::Empty);
  const std::string console =
      result.Record ? JsonList(result.Record->Console,
                               [](const std::string& line) { return JsonText(ShownText(line)); })
                    : "[]";
  json += fmt::format(
      "        {{\n          \"task\": {}, \"run\": {}, \"recorded\": {}, \"score\": {}, "
      "\"problem\": {},\n          \"console\": {},\n          \"tests\": [",
      JsonText(ShownText(task.Name)), JsonText(result.Run), result.Recorded ? "true" : "false",
      JsonNumber(result.Scored, result.Score),
      result.Problem.empty() ? "null" : JsonText(ShownText(result.Problem)), console);
  const int tests = std::max(task.Shape.Tests, 0);
  for (int test = 1; test <= tests; ++test) {
    // Grades is filled only for a scored result, so it must not be indexed otherwise. The -1 then
    // shows as null in "ticks" but is also what SecondsText receives below.
    const std::int32_t ticks = result.Scored ? result.Grades.Times[test - 1] : -1;
    if (test > 1) json += ',';
    json += "\n            {\"test\": ";
    AppendNumber(json, test);
    json += ", \"ticks\": ";
    json += JsonNumber(result.Scored, ticks);
    json += ", \"seconds\": ";
    const auto end = static_cast<std::size_t>(test - 1);
    // Only the seconds are replaced by the words for a missing time; the ticks above keep the
    // recorded number. A test beyond the end of NoTime counts as having a time.
    const bool noTime = result.Scored && end < result.NoTime.size() && result.NoTime[end];
    json += JsonText(noTime ? std::string(NoTimeRecorded) : SecondsText(ticks));
    // The key is left out for a clean end, so a reader of the JSON must treat it as optional;
    // tests.csv keeps an empty column instead.
    if (end < result.RunEnds.size() && !result.RunEnds[end].empty()) {
      json += ", \"run_end\": ";
      json += JsonText(result.RunEnds[end]);
    }
    json += ", \"rows\": [";
    for (int row = 1; row <= std::max(task.Shape.Rows, 0); ++row) {
      if (row > 1) json += ", ";
      json += "{\"row\": ";
      AppendNumber(json, row);
      json += ", \"result\": ";
      // Results is indexed by row and then test, but Verdicts further down by test and then row.
      // Swapping either pair reads another cell, or past the end when the two counts differ.
      json +=
          JsonNumber(result.Scored, result.Scored ? result.Grades.Results[row - 1][test - 1] : 0);
      json += ", \"points\": ";
      AppendNumber(json, PointsAt(task, row, test));
      json += ", \"verdict\": ";
      // A row of a failed run is empty, whatever its grade file holds.
      json += result.Scored ? MadeOnce(verdicts, result.Grades.Verdicts[test - 1][row - 1],
                                       [](std::string_view verdict) {
                                         return VerdictJson(verdict, KindOf(verdict));
                                       })
                            : noVerdict;
      json += '}';
    }
    json += "]}";
  }
  // With no tests the bracket opened above closes on the same line, giving "tests": [].
  json += tests > 0 ? "\n          ]\n" : "]\n";
  json += last ? "        }\n" : "        },\n";
}

// Writes its comma in front, chosen by the contestant's index in the whole report and not in the
// run. A run that starts at contestant 5 thus begins with a comma, and the pieces join into one
// list whatever the run sizes. Tasks of the contestant and of the report are matched by index.
void ContestantJson(const Report& report, std::size_t c, std::string& json,
                    std::map<std::string, std::string, std::less<>>& verdicts) {
  const ContestantResult& contestant = report.Contestants[c];
  json += fmt::format(
      "{}\n    {{\n      \"name\": {}, \"id\": {}, \"rank\": {}, \"total\": {},\n"
      "      \"problems\": {},\n      \"tasks\": [\n",
      c > 0 ? "," : "", JsonText(ShownText(contestant.Name)), JsonText(ListedName(contestant.Name)),
      contestant.Rank, contestant.Total,
      JsonList(contestant.Problems,
               [](const std::string& problem) { return JsonText(ShownText(problem)); }));
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    TaskJson(report.Tasks[t], contestant.Tasks[t], t + 1 == report.Tasks.size(), json, verdicts);
  }
  json += "      ]\n    }";
}

}  // namespace

std::string ScoresCsv(const Report& report, CsvStyle style) {
  // No room is asked for each cell, because a row here does not grow with the tests of a task.
  CsvWriter csv(style, TextRoom(report, 0));
  csv.Text("rank").Text("contestant");
  for (const ContestTask& task : report.Tasks) csv.Text(task.Name);
  csv.Text("total").Text("problems").Text("notes");
  csv.EndRow();
  // Each row must have as many fields as the head: five fixed ones and one per task, so 8 for a
  // report of 3 tasks.
  for (const ContestantResult& contestant : report.Contestants) {
    csv.Number(contestant.Rank).Text(contestant.Name);
    for (const TaskResult& result : contestant.Tasks) {
      if (result.Scored) {
        csv.Number(result.Score);
      } else {
        csv.Empty();
      }
    }
    csv.Number(contestant.Total).Text(JoinedProblems(contestant)).Text(Joined(contestant.Notes));
    csv.EndRow();
  }
  return std::move(csv).Take();
}

namespace {

// The rows of tests.csv of one contestant, a row a test and score row.
void TestRows(const Report& report, const ContestantResult& contestant,
              const std::vector<std::string>& taskFields, CsvWriter& csv,
              std::map<std::string, std::string, std::less<>>& verdicts) {
  // Made once here, as the name repeats on each row of the contestant; the same goes for the run
  // text of a task.
  const std::string name = csv.TextField(contestant.Name);
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    const ContestTask& task = report.Tasks[t];
    const TaskResult& result = contestant.Tasks[t];
    const std::string run = csv.TextField(result.Run);
    for (int test = 1; test <= std::max(task.Shape.Tests, 0); ++test) {
      for (int row = 1; row <= std::max(task.Shape.Rows, 0); ++row) {
        csv.Field(name).Field(taskFields[t]).Number(test).Number(row);
        // Both branches must write the same five fields: result, points, verdict, ticks and
        // seconds. The unscored one fills in just the points, which come from the task and not
        // from the grade file.
        if (result.Scored) {
          const std::int32_t ticks = result.Grades.Times[test - 1];
          csv.Number(result.Grades.Results[row - 1][test - 1])
              .Number(PointsAt(task, row, test))
              .Field(MadeOnce(
                  verdicts, result.Grades.Verdicts[test - 1][row - 1],
                  [&](std::string_view verdict) { return csv.TextField(VerdictUtf8(verdict)); }))
              .Number(ticks);
          // A scored result needs a NoTime entry for each test: at() throws std::out_of_range on a
          // shorter list.
          if (result.NoTime.at(static_cast<std::size_t>(test - 1))) {
            csv.Text(NoTimeRecorded);
          } else {
            csv.Decimal(SecondsText(ticks));
          }
        } else {
          csv.Empty().Number(PointsAt(task, row, test)).Empty().Empty().Empty();
        }
        // Written for unscored rows too, where it tells why the result is empty.
        csv.Field(run);
        const auto end = static_cast<std::size_t>(test - 1);
        if (end < result.RunEnds.size() && !result.RunEnds[end].empty()) {
          csv.Text(result.RunEnds[end]);
        } else {
          csv.Empty();
        }
        csv.EndRow();
      }
    }
  }
}

}  // namespace

PiecedText TestsCsv(const Report& report, CsvStyle style) {
  // This writer makes the byte order mark and the head, once; the runs below use the constructor
  // that adds no mark.
  CsvWriter csv(style, 0);
  for (const std::string_view head : {"contestant", "task", "test", "row", "result", "points",
                                      "verdict", "ticks", "seconds", "run", "run_end"}) {
    csv.Text(head);
  }
  csv.EndRow();
  // Sorts pointers, so the ranked order in the report stays as it is and no contestant is copied.
  // Names compare byte by byte.
  std::vector<const ContestantResult*> byName;
  for (const ContestantResult& contestant : report.Contestants) byName.push_back(&contestant);
  std::sort(byName.begin(), byName.end(),
            [](const ContestantResult* a, const ContestantResult* b) { return a->Name < b->Name; });
  // The texts of many rows, each made once.
  std::vector<std::string> taskFields;
  for (const ContestTask& task : report.Tasks) taskFields.push_back(csv.TextField(task.Name));
  PiecedText text;
  text += std::move(csv).Take();
  // Each call writes contestants begin to end - 1 of the sorted list. Its writer and verdict map
  // are its own; the report, the sorted list and the task fields are only read, so they have to be
  // complete before this point.
  text.AppendInRuns(byName.size(), WorkThreads(), ContestantRoom(report, 96),
                    [&](std::size_t begin, std::size_t end, std::string& piece) {
                      CsvWriter rows(style, std::move(piece));
                      std::map<std::string, std::string, std::less<>> verdicts;
                      for (std::size_t c = begin; c < end; ++c) {
                        TestRows(report, *byName[c], taskFields, rows, verdicts);
                      }
                      // The string was moved into the writer, so it has to be moved back or the
                      // rows would be lost.
                      piece = std::move(rows).Take();
                    });
  return text;
}

PiecedText ResultsJson(const Report& report) {
  PiecedText json;
  json += "{\n  \"format\": \"gradkit-results-1\",\n  \"tasks\": [";
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    const ContestTask& task = report.Tasks[t];
    // Serves both shapes: as the item function for the points, a list of lists, and directly for
    // the flat solved counts. Points of two rows come out as [[1, 2], [3, 4]].
    const auto numbers = [](const auto& values) {
      return JsonList(values, [](auto value) { return fmt::format("{}", value); });
    };
    json += fmt::format(
        "{}\n    {{\"name\": {}, \"tests\": {}, \"rows\": {}, \"points\": {}, \"solved\": {}}}",
        t > 0 ? "," : "", JsonText(ShownText(task.Name)), std::max(task.Shape.Tests, 0),
        std::max(task.Shape.Rows, 0), JsonList(task.Points, numbers), numbers(report.Solved[t]));
  }
  json += report.Tasks.empty() ? "],\n" : "\n  ],\n";
  json += "  \"contestants\": [";
  json.AppendInRuns(report.Contestants.size(), WorkThreads(), ContestantRoom(report, 256),
                    [&](std::size_t begin, std::size_t end, std::string& piece) {
                      std::map<std::string, std::string, std::less<>> verdicts;
                      for (std::size_t c = begin; c < end; ++c) {
                        ContestantJson(report, c, piece, verdicts);
                      }
                    });
  json += report.Contestants.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

// Works in two passes, as a column's width is known only once all its cells are: the cells are
// collected as text first, then padded and joined. Problems and notes follow below the table, each
// under a heading that appears only when there is something to list.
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
  // The head is the first of the rows, so it counts towards the widths. No row may have more cells
  // than the head, which holds while a contestant has one result per report task.
  std::vector<std::size_t> widths(head.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], ShownWidth(row[c]));
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Padding goes by shown width and not by bytes, so names with multi-byte letters still line
      // up. The width is the largest of its column, so the difference cannot fall below zero: a
      // name of width 4 in a column of 10 gets 6 spaces.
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
      if (!any) table += "Problems:\n";
      any = true;
      table += fmt::format("  {}: {}\n", ShownText(contestant.Name), ShownText(problem));
    }
  }
  any = false;
  for (const ContestantResult& contestant : report.Contestants) {
    for (const std::string& note : contestant.Notes) {
      if (!any) table += "Notes:\n";
      any = true;
      table += fmt::format("  {}: {}\n", ShownText(contestant.Name), ShownText(note));
    }
  }
  return table;
}

std::vector<ReportFile> ReportFiles(const Report& report, CsvStyle style) {
  // The order is tied to the case numbers below: a file added or moved here needs its case changed
  // too, or a text lands under the wrong name.
  std::vector<ReportFile> files = {{"scores.csv", {}},
                                   {"tests.csv", {}},
                                   {"results.json", {}},
                                   {"index.html", {}},
                                   {"public.html", {}}};
  // Five texts of one report, each made on its own.
  ForEachIndex(files.size(), WorkThreads(), [&](std::size_t i) {
    // Each index fills only its own entry and the list does not change size meanwhile, so the
    // calls need no lock. All of them must be done before the list is returned.
    std::vector<std::string>& pieces = files[i].Pieces;
    switch (i) {
      case 0:
        pieces = {ScoresCsv(report, style)};
        break;
      case 1:
        pieces = TestsCsv(report, style).TakePieces();
        break;
      case 2:
        pieces = ResultsJson(report).TakePieces();
        break;
      case 3:
        pieces = ResultsPage(report, PageFor::Organiser).TakePieces();
        break;
      default:
        pieces = ResultsPage(report, PageFor::Public).TakePieces();
        break;
    }
  });
  return files;
}

}  // namespace grader::tool
