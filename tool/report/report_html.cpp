#include "tool/report/report_html.h"

#include <fmt/format.h>

#include <array>
#include <map>

#include "tool/contest/stop_meaning.h"
#include "tool/records/time_record.h"
#include "tool/system/parallel.h"
#include "tool/text/shown_text.h"
#include "tool/text/verdict_text.h"

namespace grader::tool {
namespace {

// On screen each table scrolls in its own box, with the names kept in view;
// on paper the ranking opens page 1 and each task's grid takes landscape
// pages of its own, every column squeezed into the page's width.
constexpr std::string_view Style = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #111; line-height: 1.3; }
h1 { font-size: 1.6em; margin: 0 0 0.2em; }
h2 { font-size: 1.2em; margin: 1.6em 0 0.3em; }
h1, h2, p, li { overflow-wrap: anywhere; }
.lead, .facts { margin: 0.2em 0; color: #333; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: separate; border-spacing: 0; margin: 0.5em 0; }
th, td { border-right: 1px solid #999; border-bottom: 1px solid #999; padding: 0.2em 0.4em;
  vertical-align: top; text-align: left; }
tr > :first-child { border-left: 1px solid #999; }
thead tr:first-child > * { border-top: 1px solid #999; }
th { background: #eee; }
.number { text-align: right; }
.name { min-width: 6.5em; max-width: 16em; overflow-wrap: anywhere; }
tbody th.name { background: #fff; font-weight: normal; }
.grid .name { position: sticky; left: 0; z-index: 1; }
.grid td { font-size: 0.8em; min-width: 3.5em; padding: 0.2em 0.3em; }
.grid th.test { text-align: center; }
.points { display: block; font-size: 0.75em; font-weight: normal; }
.verdict, .problem { display: block; }
.mark { font-weight: bold; }
.time, .detail { display: block; font-size: 0.9em; color: #444; }
.problems { color: #900; }
.legend { list-style: none; margin: 0.3em 0; padding: 0; font-size: 0.9em; }
.legend li { display: inline-block; margin: 0 1.2em 0.2em 0; }
.legend .key { display: inline-block; min-width: 1.4em; text-align: center;
  border: 1px solid #999; margin-right: 0.3em; }
.notices { margin: 0.3em 0; padding-left: 1.2em; }
.correct { background: #c8f0c8; }
.wrong { background: #f6c6c6; }
.time-limit { background: #fbe0a6; }
.no-output { background: #c6dcf4; }
.no-program { background: #dadada; }
.test-error { background: #dcc8f0; }
.other { background: #f0f0b0; }
.empty { background: #fff; }
.failed { background: repeating-linear-gradient(45deg, #fff, #fff 4px, #ddd 4px, #ddd 8px); }
@media (max-width: 40em) {
  body { margin: 0.5em; }
}
@page { margin: 12mm; }
@page grid { size: landscape; }
@media print {
  body { margin: 0; font-size: 10pt; }
  .scroll { overflow: visible; }
  .task { page: grid; break-before: page; }
  .task h2 { margin-top: 0; }
  .grid { width: 100%; table-layout: fixed; font-size: 7pt; }
  .grid th, .grid td { padding: 0.15em 0.2em; min-width: 0; overflow-wrap: anywhere; }
  .grid td { font-size: 1em; }
  .grid .name { position: static; width: 12%; max-width: none; }
  .grid .score { width: 6%; }
  tr { break-inside: avoid; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
</style>
)";

// Each kind of verdict has a mark besides its colour, so that a grid read in
// grey or by someone who cannot tell the colours apart says the same.
struct KindLook {
  VerdictKind Kind;
  std::string_view Mark;
  std::string_view Meaning;
};

constexpr std::array<KindLook, 8> Looks = {{
    {VerdictKind::Correct, "\xE2\x9C\x93", "correct"},                 // check mark
    {VerdictKind::Wrong, "\xE2\x9C\x97", "wrong answer"},              // ballot x
    {VerdictKind::TimeLimit, "\xE2\x97\x94", "over the time limit"},   // a quarter-filled circle
    {VerdictKind::NoOutput, "\xE2\x97\x8B", "no output"},              // white circle
    {VerdictKind::NoProgram, "\xE2\x88\x85", "no program handed in"},  // empty set
    {VerdictKind::TestError, "!", "test data missing"},
    {VerdictKind::Other, "?", "a text the grader does not write"},
    {VerdictKind::Empty, "\xE2\x80\x93", "no verdict"},  // en dash
}};

std::string_view MarkOf(VerdictKind kind) {
  for (const KindLook& look : Looks) {
    if (look.Kind == kind) return look.Mark;
  }
  return "?";
}

// How a run that gave no score ended, a stop with what it means.
std::string FailedRunText(const TaskResult& result) {
  if (!result.Record || result.Record->Stop == 0) return result.Run;
  return result.Run + ": " + StopMeaning(result.Record->Stop);
}

std::string Cell(std::string_view classes, const std::string& content) {
  std::string cell = "<td class=\"";
  cell += classes;
  cell += "\">";
  cell += content;
  cell += "</td>";
  return cell;
}

std::string RowHead(const std::string& name) {
  return "<th scope=\"row\" class=\"name\">" + HtmlEscaped(name) + "</th>";
}

// One verdict on its own line: its mark, the row and result where a task
// has several score rows, and the text in its own language.
std::string VerdictLine(std::string_view verdict, const std::string& rowPrefix) {
  const VerdictKind kind = KindOf(verdict);
  std::string line =
      fmt::format("<span class=\"verdict\"><span class=\"mark\">{}</span>", MarkOf(kind));
  // The mark stays on the line of what follows it.
  if (!rowPrefix.empty()) line += "&nbsp;" + HtmlEscaped(rowPrefix);
  if (!verdict.empty()) {
    const std::string_view language = VerdictLanguage(verdict);
    const std::string text = HtmlEscaped(VerdictUtf8(verdict));
    line += rowPrefix.empty() ? "&nbsp;" : " ";
    line += language == "hu" ? "<span lang=\"hu\">" + text + "</span>" : text;
  }
  return line + "</span>";
}

// A verdict's line without a row prefix and its kind, made once for each
// distinct verdict: a grid holds few distinct texts in many cells.
struct VerdictCell {
  std::string Line;
  VerdictKind Kind;
};
using VerdictCells = std::map<std::string, VerdictCell, std::less<>>;

const VerdictCell& CellOf(VerdictCells& cells, std::string_view verdict) {
  auto found = cells.find(verdict);
  if (found == cells.end()) {
    found =
        cells.emplace(std::string(verdict), VerdictCell{VerdictLine(verdict, ""), KindOf(verdict)})
            .first;
  }
  return found->second;
}

std::string SecondsLimitText(long double seconds) {
  return fmt::format("{:.6g} s", static_cast<double>(seconds));
}

void HeaderSection(const Report& report, PiecedText& page) {
  page += "<header>\n<h1>" + HtmlEscaped(report.Title) + "</h1>\n";
  page += fmt::format("<p class=\"lead\">Contest results: {} contestant{}",
                      report.Contestants.size(), report.Contestants.size() == 1 ? "" : "s");
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    page += fmt::format("{}<a href=\"#task-{}\">{}</a>", t == 0 ? "; tasks: " : ", ", t + 1,
                        HtmlEscaped(report.Tasks[t].Name));
  }
  page += ".</p>\n</header>\n";
}

// The characters of HTML escaped in text that is shown already.
std::string EscapedChars(std::string_view shown) {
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

// What the check of the data found before grading, above the ranking: the
// scores are the grader's on that data.
void DataCheckSection(const Report& report, PiecedText& page) {
  if (report.DataCheck.empty()) return;
  page +=
      "<section id=\"data-check\">\n<h2>Data check</h2>\n<p>The check of the contest data "
      "(gradkit check) found these before grading; the scores are what the grader gives on this "
      "data.</p>\n<ul>\n";
  for (const DataCheckLine& line : report.DataCheck) {
    page += fmt::format("<li class=\"{}\">{}</li>\n", line.Error ? "data-error" : "data-warning",
                        EscapedChars(ShownAgain(line.Text)));
  }
  page += "</ul>\n</section>\n";
}

void RankingRow(const ContestantResult& contestant, std::string& page) {
  page +=
      "<tr>" + Cell("number rank", fmt::format("{}", contestant.Rank)) + RowHead(contestant.Name);
  for (const TaskResult& result : contestant.Tasks) {
    page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                          : Cell("number score failed", "");
  }
  std::string problems;
  for (const std::string& problem : contestant.Problems) {
    problems += "<span class=\"problem\">" + HtmlEscaped(problem) + "</span>";
  }
  std::string notes;
  for (const std::string& note : contestant.Notes) {
    notes += "<span class=\"note\">" + HtmlEscaped(note) + "</span>";
  }
  page += Cell("number total", fmt::format("{}", contestant.Total)) + Cell("problems", problems) +
          Cell("notes", notes) + "</tr>\n";
}

void RankingSection(const Report& report, PiecedText& page) {
  page +=
      "<section id=\"ranking\">\n<h2>Ranking</h2>\n<div class=\"scroll\">\n"
      "<table class=\"ranking\">\n<thead><tr><th scope=\"col\">Rank</th>"
      "<th scope=\"col\" class=\"name\">Contestant</th>";
  for (const ContestTask& task : report.Tasks) {
    page += "<th scope=\"col\">" + HtmlEscaped(task.Name) + "</th>";
  }
  page +=
      "<th scope=\"col\">Total</th><th scope=\"col\">Problems</th><th scope=\"col\">Notes</th>"
      "</tr></thead>\n<tbody>\n";
  page.AppendInRuns(report.Contestants.size(), WorkThreads(), ContestantRoom(report, 0),
                    [&](std::size_t begin, std::size_t end, std::string& rows) {
                      for (std::size_t c = begin; c < end; ++c) {
                        RankingRow(report.Contestants[c], rows);
                      }
                    });
  page += "</tbody>\n</table>\n</div>\n";
  for (const std::string& note : report.NotGraded) {
    page += "<p class=\"not-graded\">" + HtmlEscaped(note) + "</p>\n";
  }
  page += "</section>\n";
}

// A contestant who handed in no program has its one verdict on test 1 and
// none on the others.
bool NoProgramOnly(const GradeFile& grades) {
  if (grades.Tests < 1 || grades.Rows < 1) return false;
  if (KindOf(grades.Verdicts[0][0]) != VerdictKind::NoProgram) return false;
  for (int test = 1; test <= grades.Tests; ++test) {
    for (int row = 1; row <= grades.Rows; ++row) {
      if ((test > 1 || row > 1) && !grades.Verdicts[test - 1][row - 1].empty()) return false;
    }
  }
  return true;
}

// The cell of one test, onto `page`: a line per score row, then its run time.
void AppendTestCell(const TaskResult& result, int test, VerdictCells& cells, std::string& page) {
  const GradeFile& grades = result.Grades;
  const VerdictKind kind =
      grades.Rows > 0 ? CellOf(cells, grades.Verdicts[test - 1][0]).Kind : VerdictKind::Empty;
  page += "<td class=\"";
  page += KindName(kind);
  page += "\">";
  for (int row = 1; row <= grades.Rows; ++row) {
    const std::string& verdict = grades.Verdicts[test - 1][row - 1];
    if (grades.Rows > 1) {
      page += VerdictLine(verdict, fmt::format("{}: {}", row, grades.Results[row - 1][test - 1]));
    } else {
      page += CellOf(cells, verdict).Line;
    }
  }
  const std::string seconds = SecondsText(grades.Times[test - 1]);
  if (result.NoTime.at(static_cast<std::size_t>(test - 1))) {
    page += "<span class=\"time\">";
    page += NoTimeRecorded;
    page += "</span>";
  } else if (!seconds.empty()) {
    page += "<span class=\"time\">";
    page += seconds;
    page += " s</span>";
  }
  const auto end = static_cast<std::size_t>(test - 1);
  if (end < result.RunEnds.size() && !result.RunEnds[end].empty()) {
    page += "<span class=\"time\">";
    page += HtmlEscaped(result.RunEnds[end]);
    page += "</span>";
  }
  page += "</td>";
}

// The legend of a grid: each kind of verdict that it shows, and the
// pattern of a failed run.
std::string Legend(const Report& report, std::size_t t, VerdictCells& cells) {
  std::array<bool, Looks.size()> shown{};
  const auto Show = [&](VerdictKind kind) {
    for (std::size_t k = 0; k < Looks.size(); ++k) shown[k] = shown[k] || Looks[k].Kind == kind;
  };
  bool failed = false;
  for (const ContestantResult& contestant : report.Contestants) {
    const TaskResult& result = contestant.Tasks[t];
    if (!result.Scored) {
      failed = true;
      continue;
    }
    if (NoProgramOnly(result.Grades)) {
      Show(VerdictKind::NoProgram);
      continue;
    }
    for (const auto& verdicts : result.Grades.Verdicts) {
      for (const std::string& verdict : verdicts) Show(CellOf(cells, verdict).Kind);
    }
  }
  std::string legend = "<ul class=\"legend\">";
  for (std::size_t k = 0; k < Looks.size(); ++k) {
    if (!shown[k]) continue;
    legend += fmt::format("<li><span class=\"key {}\">{}</span>{}</li>", KindName(Looks[k].Kind),
                          Looks[k].Mark, Looks[k].Meaning);
  }
  if (failed) {
    legend += "<li><span class=\"key failed\">&nbsp;</span>the run failed: nothing counts</li>";
  }
  return legend + "</ul>\n";
}

void GridRow(const ContestantResult& contestant, std::size_t t, int tests, VerdictCells& cells,
             std::string& page) {
  const TaskResult& result = contestant.Tasks[t];
  page += "<tr>" + RowHead(contestant.Name);
  const std::string span = fmt::format("colspan=\"{}\" ", tests);
  if (tests > 0 && !result.Scored) {
    page += fmt::format("<td {}class=\"failed\"><span class=\"verdict\">{}</span></td>", span,
                        HtmlEscaped(FailedRunText(result)));
  } else if (tests > 0 && NoProgramOnly(result.Grades)) {
    page += fmt::format("<td {}class=\"no-program\">{}</td>", span,
                        VerdictLine(result.Grades.Verdicts[0][0], ""));
  } else {
    for (int test = 1; test <= tests; ++test) AppendTestCell(result, test, cells, page);
  }
  page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                        : Cell("number score failed", "");
  page += "</tr>\n";
}

void TaskSection(const Report& report, std::size_t t, PiecedText& page) {
  const ContestTask& task = report.Tasks[t];
  const int tests = std::max(task.Shape.Tests, 0);
  const int rows = std::max(task.Shape.Rows, 0);
  page += fmt::format("<section class=\"task\" id=\"task-{}\">\n<h2>{}</h2>\n", t + 1,
                      HtmlEscaped(task.Name));
  page += fmt::format(
      "<p class=\"facts\">{} test{}{}, time limit {}; under each test's number "
      "its points{}.</p>\n",
      tests, tests == 1 ? "" : "s", rows > 1 ? fmt::format(" with {} score rows", rows) : "",
      SecondsLimitText(task.TimeLimit.Value), rows > 1 ? ", row by row" : "");
  VerdictCells cells;
  page += Legend(report, t, cells);
  page +=
      "<div class=\"scroll\">\n<table class=\"grid\">\n<thead><tr>"
      "<th scope=\"col\" class=\"name\">Contestant</th>";
  for (int test = 1; test <= tests; ++test) {
    std::string points;
    for (int row = 1; row <= rows; ++row) {
      points += fmt::format("{}{}", row > 1 ? "/" : "", PointsAt(task, row, test));
    }
    page += fmt::format(
        "<th scope=\"col\" class=\"test\">{}<span class=\"points\">{} p</span></th>", test, points);
  }
  page += "<th scope=\"col\" class=\"score\">Score</th></tr></thead>\n<tbody>\n";
  // The rows side by side, each run with its own cells made once.
  page.AppendInRuns(report.Contestants.size(), WorkThreads(), ContestantRoom(report, 256),
                    [&](std::size_t begin, std::size_t end, std::string& rows) {
                      VerdictCells runCells = cells;
                      for (std::size_t c = begin; c < end; ++c) {
                        GridRow(report.Contestants[c], t, tests, runCells, rows);
                      }
                    });
  page += "</tbody>\n<tfoot><tr><th scope=\"row\" class=\"name\">Solved by</th>";
  for (int test = 1; test <= tests; ++test) {
    page += fmt::format("<td class=\"number solved\">{}</td>", report.Solved[t][test - 1]);
  }
  page += "<td></td></tr></tfoot>\n</table>\n</div>\n</section>\n";
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  return EscapedChars(ShownText(text));
}

PiecedText ResultsPage(const Report& report) {
  PiecedText page;
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + HtmlEscaped(report.Title) + ": results</title>\n";
  page += Style;
  page += "</head>\n<body>\n";
  HeaderSection(report, page);
  DataCheckSection(report, page);
  RankingSection(report, page);
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) TaskSection(report, t, page);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace grader::tool
