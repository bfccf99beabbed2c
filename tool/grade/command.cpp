/*
 * Registers the grade, report, diff and show subcommands and turns what was typed for them into
 * calls of the functions that do the work. CLI11 fills heap-held arguments while it parses, then
 * runs the callback of the chosen subcommand, which works out paths and defaults and stores the
 * result in exitCode. Bad usage found in a callback sets ExitUsage and returns before any work
 * starts.
 */
#include "tool/grade/command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "tool/contest/contest_options.h"
#include "tool/contest/usage.h"
#include "tool/grade/grade_contest.h"
#include "tool/grade/show.h"
#include "tool/report/results_diff.h"
#include "tool/system/cpu_topology.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;

namespace {

// A number of seconds from 0.001 to 1e6; NaN and the infinities, which a
// plain range lets through, are refused.
CLI::Validator FiniteSeconds() {
  // CLI11 takes an empty string from a validator as accepted and other text as the error to print,
  // so 0.001 and 1e6 themselves pass, while 0 and abc come back as messages.
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        double seconds = 0;
        if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) ||
            seconds < 0.001 || seconds > 1e6) {
          return "seconds from 0.001 to 1000000 expected, not " + ShownText(text);
        }
        return {};
      },
      "SECONDS");
}

struct GradeArguments {
  PathOptions Paths;
  std::vector<std::string> Tasks;
  // Zero stands for an option that was not given: the range check on --jobs refuses a typed 0, so
  // the two cannot be confused.
  int Parallel = 0;
  // The default is repeated by hand in the help text of --timeout, so both must change together.
  double Timeout = 60;
  JobOptions Jobs;
  bool Excel = false;
  std::string Title;
  std::vector<std::string> GradedElsewhere;
  std::vector<std::string> OutputsElsewhere;
};

struct ReportArguments {
  PathOptions Paths;
  bool Excel = false;
  std::string Title;
  std::vector<std::string> GradedElsewhere;
  std::vector<std::string> OutputsElsewhere;
};

struct DiffArguments {
  std::vector<std::string> Files;
  std::string Out;
};

void AddGradedElsewhereOption(CLI::App& command, std::vector<std::string>& tasks) {
  command.add_option("--graded-elsewhere", tasks,
                     "take this task's grade files without a run record here (repeatable)");
}

void AddOutputsElsewhereOption(CLI::App& command, std::vector<std::string>& tasks) {
  command.add_option("--outputs-elsewhere", tasks,
                     "this task's outputs were made without gradkit run here (repeatable)");
}

void AddTitleOption(CLI::App& command, std::string& title) {
  command.add_option("--title", title,
                     "the results page's title (the name of the contest directory)");
}

// An empty title counts as none, so an empty --title also falls back to the name taken from the
// contest path.
std::string PageTitle(const PathOptions& paths, const std::string& title) {
  return title.empty() ? ContestTitle(paths.Contest) : title;
}

}  // namespace

// Each callback captures its shared pointers by value, since parsing happens after this function
// has returned and the options write into those objects. The exit code is captured by reference,
// so the caller's variable must outlive the parse.
void AddGradeCommands(CLI::App& app, int& exitCode) {
  auto grade = std::make_shared<GradeArguments>();
  CLI::App* gradeCommand =
      app.add_subcommand("grade", "grade every contestant of a contest, then write the report");
  AddPathOptions(*gradeCommand, grade->Paths);
  gradeCommand->add_option("--task", grade->Tasks, "grade only this task (repeatable)");
  gradeCommand
      ->add_option("--jobs,-j", grade->Parallel,
                   "graders run at once (the CPUs this process may use)")
      ->check(CLI::Range(1, 4096));
  gradeCommand->add_option("--timeout", grade->Timeout, "seconds a grader may run (60)")
      ->check(FiniteSeconds());
  AddJobOptions(*gradeCommand, grade->Jobs, "grade", true);
  gradeCommand->add_flag("--excel", grade->Excel, "write the CSV files for spreadsheet programs");
  AddTitleOption(*gradeCommand, grade->Title);
  AddGradedElsewhereOption(*gradeCommand, grade->GradedElsewhere);
  AddOutputsElsewhereOption(*gradeCommand, grade->OutputsElsewhere);
  gradeCommand->callback([grade, &exitCode] {
    GradeOptions options;
    const auto paths = ChosenPaths(grade->Paths, "grade", std::cerr);
    const auto jobs = ChosenJobs(grade->Jobs, "grade", std::cerr);
    // Both choices are made before either is tested, so one run can report mistakes in the paths
    // and in the job options together.
    if (!paths || !jobs) {
      exitCode = ExitUsage;
      return;
    }
    options.Paths = *paths;
    options.Tasks = grade->Tasks;
    // Without --jobs there is one grader for each CPU this process may use, and still one if that
    // list comes back empty: 8 CPUs give 8, --jobs 3 gives 3.
    options.Jobs = grade->Parallel > 0
                       ? grade->Parallel
                       : static_cast<int>(std::max<std::size_t>(1, AllowedCpus().size()));
    options.TimeoutSeconds = grade->Timeout;
    options.Part = jobs->Part;
    options.List = jobs->List;
    options.One = jobs->One;
    options.Excel = grade->Excel;
    options.Title = PageTitle(grade->Paths, grade->Title);
    options.GradedElsewhere = grade->GradedElsewhere;
    options.OutputsElsewhere = grade->OutputsElsewhere;
    exitCode = GradeContest(options, std::cout, std::cerr);
  });

  auto report = std::make_shared<ReportArguments>();
  CLI::App* reportCommand = app.add_subcommand(
      "report",
      "write scores.csv, tests.csv, results.json, index.html and public.html from what is "
      "graded");
  AddPathOptions(*reportCommand, report->Paths);
  reportCommand->add_flag("--excel", report->Excel, "write the CSV files for spreadsheet programs");
  AddTitleOption(*reportCommand, report->Title);
  AddGradedElsewhereOption(*reportCommand, report->GradedElsewhere);
  AddOutputsElsewhereOption(*reportCommand, report->OutputsElsewhere);
  reportCommand->callback([report, &exitCode] {
    const auto paths = ChosenPaths(report->Paths, "report", std::cerr);
    if (!paths) {
      exitCode = ExitUsage;
      return;
    }
    // The values are matched to the fields by position, so a field added or moved in ReportOptions
    // must be followed here. The null at the end is the data check: with none passed,
    // ReportContest runs it itself.
    ReportOptions options{*paths,
                          report->Excel,
                          PageTitle(report->Paths, report->Title),
                          report->GradedElsewhere,
                          {},
                          report->OutputsElsewhere,
                          nullptr};
    exitCode = ReportContest(options, std::cout, std::cerr);
  });

  auto diff = std::make_shared<DiffArguments>();
  CLI::App* diffCommand = app.add_subcommand(
      "diff", "what changed between the previous report and the latest, or two results.json files");
  diffCommand
      ->add_option("FILES", diff->Files,
                   "CONTEST: its previous and latest report; or OLD NEW: two results.json files")
      ->required()
      ->expected(1, 2);
  diffCommand->add_option("--out", diff->Out, "where the reports are (CONTEST/results)");
  diffCommand->callback([diff, &exitCode] {
    // The number of arguments picks the mode: two are results files compared directly, one is a
    // contest whose report directory is worked out below.
    if (diff->Files.size() == 2) {
      if (!diff->Out.empty()) {
        std::cerr << "gradkit diff: --out goes with CONTEST, not with two files\n";
        exitCode = ExitUsage;
        return;
      }
      exitCode = DiffResults(diff->Files[0], diff->Files[1], std::cout, std::cerr);
      return;
    }
    const fs::path out = diff->Out.empty() ? DefaultPaths(diff->Files[0]).Out : fs::path(diff->Out);
    exitCode = DiffReports(out, std::cout, std::cerr);
  });

  auto show = std::make_shared<std::string>();
  auto showRecord = std::make_shared<std::string>();
  CLI::App* showCommand =
      app.add_subcommand("show", "show a grade file with its verdicts in UTF-8");
  showCommand->add_option("GRADE_FILE", *show, "the grade file")->required();
  showCommand->add_option("--record", *showRecord,
                          "then how each test's run ended, from this execution record of "
                          "gradkit run (OUT/executions/TASK/CONTESTANT/execution.json)");
  showCommand->callback([show, showRecord, &exitCode] {
    exitCode = ShowGradeFile(*show, std::cout);
    if (!showRecord->empty()) {
      std::cout << "\n";
      // The record is shown even when the grade file gave an error code, and the larger code is
      // kept, so a 0 from the second does not hide a higher one from the first.
      exitCode = std::max(exitCode, ShowExecutionRecord(*showRecord, std::cout));
    }
  });
}

}  // namespace grader::tool
