#include "tool/grade/command.h"

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <thread>

#include "tool/grade/grade_contest.h"
#include "tool/grade/results_diff.h"
#include "tool/grade/show.h"
#include "tool/shown_text.h"
#include "tool/usage.h"

namespace grader::tool {
namespace fs = std::filesystem;

namespace {

struct PathOptions {
  std::string Contest;
  std::string Out;
  std::string Data;
  std::string Contestants;
};

void AddPathOptions(CLI::App& command, PathOptions& paths) {
  command.add_option("CONTEST", paths.Contest, "the contest directory (data/ and contestants/)")
      ->required();
  command.add_option("--out", paths.Out, "where the runs and the report go (CONTEST/results)");
  command.add_option("--data", paths.Data, "the data directory (CONTEST/data)");
  command.add_option("--contestants", paths.Contestants,
                     "the directory of contestant directories (CONTEST/contestants)");
}

// The paths, or nullopt after a usage line when the output would land among
// the organiser's data or in the contestants' directories.
std::optional<ContestPaths> Paths(const PathOptions& options, std::string_view command) {
  ContestPaths paths = DefaultPaths(options.Contest);
  if (!options.Out.empty()) paths.Out = options.Out;
  if (!options.Data.empty()) paths.Data = options.Data;
  if (!options.Contestants.empty()) paths.Contestants = options.Contestants;
  if (PathWithin(paths.Out, paths.Data) || PathWithin(paths.Out, paths.Contestants)) {
    std::cerr << fmt::format(
        "gradkit {}: the output directory {} lies in the data or the contestants' directory\n",
        command, ShownText(paths.Out.string()));
    return std::nullopt;
  }
  return paths;
}

struct GradeArguments {
  PathOptions Paths;
  std::vector<std::string> Tasks;
  int Jobs = 0;
  double Timeout = 60;
  std::string Shard;
  bool List = false;
  std::vector<std::string> One;
  bool Excel = false;
};

}  // namespace

void AddGradeCommands(CLI::App& app, int& exitCode) {
  auto grade = std::make_shared<GradeArguments>();
  CLI::App* gradeCommand =
      app.add_subcommand("grade", "grade every contestant of a contest, then write the report");
  AddPathOptions(*gradeCommand, grade->Paths);
  gradeCommand->add_option("--task", grade->Tasks, "grade only this task (repeatable)");
  gradeCommand->add_option("--jobs,-j", grade->Jobs, "graders run at once (the number of cores)")
      ->check(CLI::Range(1, 4096));
  gradeCommand->add_option("--timeout", grade->Timeout, "seconds a grader may run (60)")
      ->check(CLI::Range(0.001, 1e6));
  gradeCommand->add_option("--shard", grade->Shard,
                           "I/N: grade only the jobs k with k mod N = I, and write no report");
  CLI::Option* list = gradeCommand->add_flag("--list", grade->List,
                                             "print the jobs, CONTESTANT<TAB>TASK, and run none");
  gradeCommand->add_option("--one", grade->One, "grade one job of the list, and write no report")
      ->expected(2)
      ->type_name("CONTESTANT TASK")
      ->excludes(list);
  gradeCommand->add_flag("--excel", grade->Excel, "write the CSV files for spreadsheet programs");
  gradeCommand->callback([grade, &exitCode] {
    GradeOptions options;
    const auto paths = Paths(grade->Paths, "grade");
    if (!paths) {
      exitCode = ExitUsage;
      return;
    }
    options.Paths = *paths;
    options.Tasks = grade->Tasks;
    options.Jobs = grade->Jobs > 0
                       ? grade->Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.TimeoutSeconds = grade->Timeout;
    if (!grade->Shard.empty()) {
      options.Part = ParseShard(grade->Shard);
      if (!options.Part) {
        std::cerr << "gradkit grade: --shard takes I/N with 0 <= I < N\n";
        exitCode = ExitUsage;
        return;
      }
    }
    options.List = grade->List;
    if (grade->One.size() == 2) options.One = std::make_pair(grade->One[0], grade->One[1]);
    options.Excel = grade->Excel;
    exitCode = GradeContest(options, std::cout, std::cerr);
  });

  auto report = std::make_shared<std::pair<PathOptions, bool>>();
  CLI::App* reportCommand = app.add_subcommand(
      "report", "write scores.csv, tests.csv, results.json and index.html from what is graded");
  AddPathOptions(*reportCommand, report->first);
  reportCommand->add_flag("--excel", report->second,
                          "write the CSV files for spreadsheet programs");
  reportCommand->callback([report, &exitCode] {
    const auto paths = Paths(report->first, "report");
    exitCode = paths ? ReportContest(*paths, report->second, std::cout, std::cerr) : ExitUsage;
  });

  auto diff = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App* diffCommand =
      app.add_subcommand("diff", "what changed between two results.json files of a contest");
  diffCommand->add_option("OLD", diff->first, "the earlier results.json")->required();
  diffCommand->add_option("NEW", diff->second, "the later results.json")->required();
  diffCommand->callback([diff, &exitCode] {
    exitCode = DiffResults(diff->first, diff->second, std::cout, std::cerr);
  });

  auto show = std::make_shared<std::string>();
  CLI::App* showCommand =
      app.add_subcommand("show", "show a grade file with its verdicts in UTF-8");
  showCommand->add_option("GRADE_FILE", *show, "the grade file")->required();
  showCommand->callback([show, &exitCode] { exitCode = ShowGradeFile(*show, std::cout); });
}

}  // namespace grader::tool
