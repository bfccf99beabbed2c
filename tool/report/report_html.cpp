#include "tool/report/report_html.h"

#include <fmt/format.h>

#include <algorithm>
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
.grid td { font-size: 0.8em; min-width: 2.6em; padding: 0.2em 0.3em; overflow-wrap: normal; }
.grid th.test { text-align: center; }
.points { display: block; font-size: 0.75em; font-weight: normal; }
.verdict, .problem { display: block; }
.mark { font-weight: bold; }
.time, .end, .detail { display: block; font-size: 0.9em; color: #444; }
.time, .end { white-space: nowrap; }
.problems { color: #900; }
.legend { list-style: none; margin: 0.3em 0; padding: 0; font-size: 0.9em; }
.legend li { display: inline-block; margin: 0 1.2em 0.2em 0; overflow-wrap: normal; }
.legend .kind { color: #444; }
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
  .ranking th, .ranking td { padding: 0.2em 0.25em; }
}
@page { margin: 12mm; }
@page grid { size: landscape; }
@media print {
  body { margin: 0; font-size: 10pt; }
  .scroll { overflow: visible; }
  .task { page: grid; break-before: page; }
  .task h2 { margin-top: 0; }
  .grid { width: 100%; table-layout: fixed; font-size: 7pt; }
  .grid th, .grid td { padding: 0.15em 0.2em; min-width: 0; }
  .grid th { overflow-wrap: anywhere; }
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

// A verdict's look in one grid: its kind, a short code for the cells (the
// legend and each cell's title carry the whole text), and its text.
struct GridVerdict {
  VerdictKind Kind;
  std::string Code;  // "OK", "W2", ...; empty for no verdict
  std::string Text;  // in UTF-8, escaped for HTML
  std::string_view Language;
};

struct GridVerdicts {
  std::map<std::string, GridVerdict, std::less<>> ByText;
  std::vector<const std::string*> Order;  // by first appearance
};

std::string_view FixedCode(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::Correct:
      return "OK";
    case VerdictKind::TimeLimit:
      return "TL";
    case VerdictKind::NoOutput:
      return "NO";
    case VerdictKind::NoProgram:
      return "NP";
    case VerdictKind::TestError:
      return "TE";
    default:
      return {};
  }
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

// Every verdict of the task's grid with its code: wrong answers (and texts
// the grader does not write) numbered as they first appear, rank by rank.
GridVerdicts GridCodes(const Report& report, std::size_t t) {
  GridVerdicts verdicts;
  int wrong = 0;
  int other = 0;
  for (const ContestantResult& contestant : report.Contestants) {
    const TaskResult& result = contestant.Tasks[t];
    if (!result.Scored) continue;
    // No program: one verdict across the tests.
    const bool one = NoProgramOnly(result.Grades);
    for (const auto& row :
         one ? std::vector<std::vector<std::string>>{{result.Grades.Verdicts[0][0]}}
             : result.Grades.Verdicts) {
      for (const std::string& verdict : row) {
        if (verdicts.ByText.count(verdict) != 0) continue;
        const VerdictKind kind = KindOf(verdict);
        std::string code(FixedCode(kind));
        if (kind == VerdictKind::Wrong) code = fmt::format("W{}", ++wrong);
        if (kind == VerdictKind::Other) code = fmt::format("X{}", ++other);
        const auto added = verdicts.ByText.emplace(
            verdict, GridVerdict{kind, std::move(code), HtmlEscaped(VerdictUtf8(verdict)),
                                 VerdictLanguage(verdict)});
        verdicts.Order.push_back(&added.first->first);
      }
    }
  }
  return verdicts;
}

// The verdict's text in its own language.
std::string InLanguage(const GridVerdict& verdict) {
  return verdict.Language == "hu" ? "<span lang=\"hu\">" + verdict.Text + "</span>" : verdict.Text;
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

// Which columns of the ranking hold anything: a column that would be empty
// for everyone is left out, and the public page has none of them.
struct RankingColumns {
  bool Problems = false;
  bool Notes = false;
};

void RankingRow(const ContestantResult& contestant, RankingColumns columns, std::string& page) {
  page +=
      "<tr>" + Cell("number rank", fmt::format("{}", contestant.Rank)) + RowHead(contestant.Name);
  for (const TaskResult& result : contestant.Tasks) {
    page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                          : Cell("number score failed", "");
  }
  page += Cell("number total", fmt::format("{}", contestant.Total));
  if (columns.Problems) {
    std::string problems;
    for (const std::string& problem : contestant.Problems) {
      problems += "<span class=\"problem\">" + HtmlEscaped(problem) + "</span>";
    }
    page += Cell("problems", problems);
  }
  if (columns.Notes) {
    std::string notes;
    for (const std::string& note : contestant.Notes) {
      notes += "<span class=\"note\">" + HtmlEscaped(note) + "</span>";
    }
    page += Cell("notes", notes);
  }
  page += "</tr>\n";
}

void RankingSection(const Report& report, PageFor audience, PiecedText& page) {
  RankingColumns columns;
  if (audience == PageFor::Organiser) {
    for (const ContestantResult& contestant : report.Contestants) {
      columns.Problems = columns.Problems || !contestant.Problems.empty();
      columns.Notes = columns.Notes || !contestant.Notes.empty();
    }
  }
  page +=
      "<section id=\"ranking\">\n<h2>Ranking</h2>\n<div class=\"scroll\">\n"
      "<table class=\"ranking\">\n<thead><tr><th scope=\"col\">Rank</th>"
      "<th scope=\"col\" class=\"name\">Contestant</th>";
  for (const ContestTask& task : report.Tasks) {
    page += "<th scope=\"col\">" + HtmlEscaped(task.Name) + "</th>";
  }
  page += "<th scope=\"col\">Total</th>";
  if (columns.Problems) page += "<th scope=\"col\">Problems</th>";
  if (columns.Notes) page += "<th scope=\"col\">Notes</th>";
  page += "</tr></thead>\n<tbody>\n";
  page.AppendInRuns(report.Contestants.size(), WorkThreads(), ContestantRoom(report, 0),
                    [&](std::size_t begin, std::size_t end, std::string& rows) {
                      for (std::size_t c = begin; c < end; ++c) {
                        RankingRow(report.Contestants[c], columns, rows);
                      }
                    });
  page += "</tbody>\n</table>\n</div>\n";
  if (audience == PageFor::Organiser) {
    for (const std::string& note : report.NotGraded) {
      page += "<p class=\"not-graded\">" + HtmlEscaped(note) + "</p>\n";
    }
  }
  for (const std::string& note : report.MixedRuns) {
    page += "<p class=\"mixed-runs\">" + HtmlEscaped(note) + "</p>\n";
  }
  page += "</section>\n";
}

// How gradkit run's run of a test ended, in a word or two for the cell;
// the organiser's page has the whole text, with what the record shows of
// why, in the cell's title, the public page only the ending.
std::string ShortEnd(std::string_view end) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Words = {{
      {"killed for processor time", "CPU"},
      {"killed for wall time", "wall"},
      {"killed for memory", "memory"},
      {"killed for output", "output"},
      {"killed for processes", "procs"},
      {"not started", "not run"},
  }};
  for (const auto& [prefix, word] : Words) {
    if (end.rfind(prefix, 0) == 0) return std::string(word);
  }
  std::string shown(end.substr(0, end.find(':')));
  if (shown.rfind("crashed (signal ", 0) == 0) {
    return "sig " + shown.substr(16, shown.find(')') - 16);
  }
  return shown;
}

// The ending alone, without what the record shows of why (which follows a
// colon: the endings themselves have none).
std::string_view EndAlone(std::string_view end) {
  return end.substr(0, end.find(':'));
}

// The cell of one test, onto `page`: a mark and a short code per score row,
// its run time and how its run ended; the cell's title has the whole of it.
void AppendTestCell(const TaskResult& result, int test, const GridVerdicts& verdicts,
                    PageFor audience, std::string& page) {
  const GradeFile& grades = result.Grades;
  const auto verdictOf = [&](int row) -> const GridVerdict& {
    return verdicts.ByText.find(grades.Verdicts[test - 1][row - 1])->second;
  };
  const VerdictKind kind = grades.Rows > 0 ? verdictOf(1).Kind : VerdictKind::Empty;
  std::string title;
  std::string lines;
  for (int row = 1; row <= grades.Rows; ++row) {
    const GridVerdict& verdict = verdictOf(row);
    const int value = grades.Results[row - 1][test - 1];
    const std::string text = verdict.Text.empty() ? "no verdict" : verdict.Text;
    lines +=
        fmt::format("<span class=\"verdict\"><span class=\"mark\">{}</span>", MarkOf(verdict.Kind));
    if (grades.Rows > 1) {
      lines += fmt::format("&nbsp;{}:&nbsp;{}", row, value);
      title += fmt::format("{}row {}: {} ({})", row > 1 ? "; " : "", row, text, value);
    } else {
      title += text;
    }
    if (!verdict.Code.empty()) lines += "&nbsp;" + verdict.Code;
    lines += "</span>";
  }
  const std::string seconds = SecondsText(grades.Times[test - 1]);
  std::string time;
  if (result.NoTime.at(static_cast<std::size_t>(test - 1))) {
    time = NoTimeRecorded;
  } else if (!seconds.empty()) {
    time = seconds + " s";
  }
  if (!time.empty()) {
    lines += "<span class=\"time\">" + time + "</span>";
    title += "; " + time;
  }
  const auto end = static_cast<std::size_t>(test - 1);
  if (end < result.RunEnds.size() && !result.RunEnds[end].empty()) {
    const std::string& ending = result.RunEnds[end];
    lines += "<span class=\"end\">" + HtmlEscaped(ShortEnd(ending)) + "</span>";
    title += "; " + HtmlEscaped(audience == PageFor::Public ? EndAlone(ending) : ending);
  }
  page += fmt::format("<td class=\"{}\" title=\"{}\">", KindName(kind), title);
  page += lines;
  page += "</td>";
}

// The legend of a grid: each verdict it shows, by its mark and code, with
// its text and what kind of verdict it is; and the pattern of a failed run.
std::string Legend(const Report& report, std::size_t t, const GridVerdicts& verdicts) {
  std::string legend = "<ul class=\"legend\">";
  for (const KindLook& look : Looks) {
    for (const std::string* text : verdicts.Order) {
      const GridVerdict& verdict = verdicts.ByText.find(*text)->second;
      if (verdict.Kind != look.Kind) continue;
      if (verdict.Code.empty()) {
        legend += fmt::format("<li><span class=\"key {}\">{}</span>{}</li>", KindName(look.Kind),
                              look.Mark, look.Meaning);
        continue;
      }
      legend += fmt::format(
          "<li><span class=\"key {}\">{}&nbsp;{}</span>{} <span class=\"kind\">({})</span></li>",
          KindName(look.Kind), look.Mark, verdict.Code, InLanguage(verdict), look.Meaning);
    }
  }
  const bool failed =
      std::any_of(report.Contestants.begin(), report.Contestants.end(),
                  [&](const ContestantResult& contestant) { return !contestant.Tasks[t].Scored; });
  if (failed) {
    legend += "<li><span class=\"key failed\">&nbsp;</span>the run failed: nothing counts</li>";
  }
  return legend + "</ul>\n";
}

void GridRow(const ContestantResult& contestant, std::size_t t, int tests,
             const GridVerdicts& verdicts, PageFor audience, std::string& page) {
  const TaskResult& result = contestant.Tasks[t];
  page += "<tr>" + RowHead(contestant.Name);
  const std::string span = fmt::format("colspan=\"{}\" ", tests);
  if (tests > 0 && !result.Scored) {
    // The public page does not say what went wrong: that is the organiser's.
    page += fmt::format("<td {}class=\"failed\"><span class=\"verdict\">{}</span></td>", span,
                        audience == PageFor::Public ? std::string("not graded")
                                                    : HtmlEscaped(FailedRunText(result)));
  } else if (tests > 0 && NoProgramOnly(result.Grades)) {
    page += fmt::format("<td {}class=\"no-program\">{}</td>", span,
                        VerdictLine(result.Grades.Verdicts[0][0], ""));
  } else {
    for (int test = 1; test <= tests; ++test) {
      AppendTestCell(result, test, verdicts, audience, page);
    }
  }
  page += result.Scored ? Cell("number score", fmt::format("{}", result.Score))
                        : Cell("number score failed", "");
  page += "</tr>\n";
}

void TaskSection(const Report& report, std::size_t t, PageFor audience, PiecedText& page) {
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
  const GridVerdicts verdicts = GridCodes(report, t);
  page += Legend(report, t, verdicts);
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
                      for (std::size_t c = begin; c < end; ++c) {
                        GridRow(report.Contestants[c], t, tests, verdicts, audience, rows);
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

PiecedText ResultsPage(const Report& report, PageFor audience) {
  PiecedText page;
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + HtmlEscaped(report.Title) + ": results</title>\n";
  page += Style;
  page += "</head>\n<body>\n";
  HeaderSection(report, page);
  // The data check is the organiser's.
  if (audience == PageFor::Organiser) DataCheckSection(report, page);
  RankingSection(report, audience, page);
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) TaskSection(report, t, audience, page);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace grader::tool
