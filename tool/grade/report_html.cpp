/*
 * Builds the whole results page as one string: ResultsPage appends the head, the styles, the
 * ranking and then a grid for each task to the same growing `page`. Scores, ranks and totals are
 * taken from the report as they stand. The sections rely on its parallel order: index t names the
 * same task in the report's Tasks, in each contestant's Tasks and in Solved. Names and problem
 * texts go through HtmlEscaped before Cell wraps them, since Cell inserts its content as it is.
 */
#include "tool/grade/report_html.h"

#include <fmt/format.h>

#include "tool/grade/verdict_text.h"
#include "tool/shown_text.h"
#include "tool/stop_meaning.h"
#include "tool/time_record.h"

namespace grader::tool {
namespace {

// The colour of a graded cell comes from the class that TaskSection gets from KindName, so a kind
// renamed there needs its rule renamed here. In print each h2 starts a page, and
// print-color-adjust asks the browser to keep the backgrounds, which it may otherwise drop and the
// colour coding with them.
constexpr std::string_view Style = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #111; }
h1 { font-size: 1.6em; } h2 { font-size: 1.2em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.4em; vertical-align: top; }
th { background: #eee; }
td.number { text-align: right; }
.grid td { font-size: 0.8em; min-width: 5em; }
.grid td.name, .grid th.name { font-size: 1em; }
.correct { background: #c8f0c8; }
.wrong { background: #f6c6c6; }
.time-limit { background: #fbe0a6; }
.no-output { background: #e2e2e2; }
.no-program { background: #d4d4d4; }
.test-error { background: #dcc8f0; }
.other { background: #f0f0b0; }
.empty { background: #fff; }
.failed { background: repeating-linear-gradient(45deg, #fff, #fff 4px, #ddd 4px, #ddd 8px); }
.verdict { display: block; }
.time { display: block; color: #444; }
.problems { color: #900; }
@media print {
  body { margin: 0; }
  h2 { break-before: page; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
</style>
)";

// How a run that gave no score ended, a stop with what it means.
std::string FailedRunText(const TaskResult& result) {
  // Without a record, or with a stop of 0, there is no stop to explain and Run stands alone.
  if (!result.Record || result.Record->Stop == 0) return result.Run;
  return result.Run + ": " + StopMeaning(result.Record->Stop);
}

// `content` is markup and goes in unescaped, so that callers can pass spans and line breaks; plain
// text must be escaped by the caller.
std::string Cell(std::string_view classes, const std::string& content) {
  return fmt::format("<td class=\"{}\">{}</td>", classes, content);
}

void RankingSection(const Report& report, std::string& page) {
  page +=
      "<h2 id=\"ranking\">Ranking</h2>\n<table class=\"ranking\">\n<thead><tr><th>Rank</th>"
      "<th>Contestant</th>";
  for (const ContestTask& task : report.Tasks) page += "<th>" + HtmlEscaped(task.Name) + "</th>";
  page += "<th>Total</th><th>Problems</th></tr></thead>\n<tbody>\n";
  for (const ContestantResult& contestant : report.Contestants) {
    page += "<tr>" + Cell("number rank", fmt::format("{}", contestant.Rank)) +
            Cell("name", HtmlEscaped(contestant.Name));
    for (const TaskResult& result : contestant.Tasks) {
      // A run without a score gets an empty hatched cell, which keeps it apart from a graded run
      // that earned 0.
      page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                            : Cell("number score failed", "");
    }
    std::string problems;
    for (const std::string& problem : contestant.Problems) {
      if (!problems.empty()) problems += "<br>";
      // Each problem is escaped before it is joined; escaping the joined string would turn the
      // breaks between problems into visible text.
      problems += HtmlEscaped(problem);
    }
    page += Cell("number total", fmt::format("{}", contestant.Total)) + Cell("problems", problems) +
            "</tr>\n";
  }
  page += "</tbody>\n</table>\n";
}

void TaskSection(const Report& report, std::size_t t, std::string& page) {
  const ContestTask& task = report.Tasks[t];
  // A negative count is taken as 0, so the loops below simply add no cells or verdict lines for
  // it.
  const int tests = std::max(task.Shape.Tests, 0);
  const int rows = std::max(task.Shape.Rows, 0);
  page += fmt::format(
      "<h2 id=\"task-{}\">{}</h2>\n<table class=\"grid\">\n<thead><tr>"
      "<th class=\"name\">Contestant</th>",
      t + 1, HtmlEscaped(task.Name));
  for (int test = 1; test <= tests; ++test) page += fmt::format("<th>{}</th>", test);
  page += "<th>Score</th></tr></thead>\n<tbody>\n";
  for (const ContestantResult& contestant : report.Contestants) {
    const TaskResult& result = contestant.Tasks[t];
    page += "<tr>" + Cell("name", HtmlEscaped(contestant.Name));
    for (int test = 1; test <= tests; ++test) {
      // Grades are read only for a scored run. Otherwise the row is filled with hatched cells, and
      // the first of them says how the run ended.
      if (!result.Scored) {
        page += Cell("failed", test == 1 ? HtmlEscaped(FailedRunText(result)) : "");
        continue;
      }
      std::string content;
      for (int row = 1; row <= rows; ++row) {
        // Verdicts are indexed by test and then row, Results by row and then test: for the second
        // row of test 3 these are Verdicts[2][1] and Results[1][2]. The row number and result are
        // put before the verdict only when the task has several rows.
        const std::string& verdict = result.Grades.Verdicts[test - 1][row - 1];
        const std::string prefix =
            rows > 1 ? fmt::format("{}: {} ", row, result.Grades.Results[row - 1][test - 1]) : "";
        content += "<span class=\"verdict\">" + HtmlEscaped(prefix) +
                   HtmlEscaped(VerdictUtf8(verdict)) + "</span>";
      }
      const std::string seconds = SecondsText(result.Grades.Times[test - 1]);
      // The missing time is tested first, since the ticks stored for such a test could otherwise
      // be printed as a measured time.
      if (result.NoTime.at(static_cast<std::size_t>(test - 1))) {
        content += "<span class=\"time\">" + std::string(NoTimeRecorded) + "</span>";
      } else if (!seconds.empty()) {
        content += "<span class=\"time\">" + seconds + " s</span>";
      }
      // One colour stands for the whole cell and the first row's verdict decides it; further rows
      // differ only in their text. Without rows there is no verdict to index, hence the fixed
      // kind.
      const std::string_view kind =
          KindName(rows > 0 ? KindOf(result.Grades.Verdicts[test - 1][0]) : VerdictKind::Empty);
      page += Cell(kind, content);
    }
    page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                          : Cell("number score failed", "");
    page += "</tr>\n";
  }
  page += "</tbody>\n<tfoot><tr><th class=\"name\">Solved by</th>";
  for (int test = 1; test <= tests; ++test) {
    page += fmt::format("<td class=\"number solved\">{}</td>", report.Solved[t][test - 1]);
  }
  page += "<td></td></tr></tfoot>\n</table>\n";
}

}  // namespace

// ShownText runs first, so the escaping covers whatever it returns. A single pass over the
// characters keeps the ampersands written here from being escaped again. Both kinds of quote are
// replaced too, so the result also fits inside a quoted attribute.
std::string HtmlEscaped(std::string_view text) {
  const std::string shown = ShownText(text);
  std::string escaped;
  escaped.reserve(shown.size());
  for (const char c : shown) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string ResultsPage(const Report& report) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Contest results</title>\n";
  page += Style;
  page += "</head>\n<body>\n<h1>Contest results</h1>\n";
  RankingSection(report, page);
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) TaskSection(report, t, page);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace grader::tool
