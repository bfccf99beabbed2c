// gradkit grade and gradkit report: every placed grader in every contestant's
// directory, recorded run by run, then the report of what is there.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/contest/shard.h"
#include "tool/report/report.h"

namespace grader::tool {

struct GradeOptions {
  ContestPaths Paths;
  std::vector<std::string> Tasks;  // named tasks only; all placed ones when empty
  int Jobs = 1;
  double TimeoutSeconds = 60;
  std::optional<Shard> Part;
  bool List = false;                                       // print the jobs, run nothing
  std::optional<std::pair<std::string, std::string>> One;  // CONTESTANT (as listed), TASK
  bool Excel = false;
  std::string Title;                          // of the results page
  std::vector<std::string> GradedElsewhere;   // tasks whose grade files count without a run here
  std::vector<std::string> OutputsElsewhere;  // tasks whose programs were run by another runner
};

// The exit codes of grade: every run graded; some failed; nothing could be
// graded. Bad arguments are ExitUsage.
constexpr int ExitGraded = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitNothingGraded = 2;

int GradeContest(const GradeOptions& options, std::ostream& out, std::ostream& err);

struct ReportOptions {
  ContestPaths Paths;
  bool Excel = false;
  std::string Title;                          // of the results page
  std::vector<std::string> GradedElsewhere;   // as given, matched as the grader matches names
  std::vector<std::string> Named;             // tasks graded by name, as the contest spells them
  std::vector<std::string> OutputsElsewhere;  // as given, matched as the grader matches names
  // The check of the data that grade ran and printed before grading; when
  // none, the report runs and prints it itself.
  const std::vector<DataCheckLine>* DataCheck = nullptr;
};

// Builds and writes the report; 0, or 1 when some task has problems, or 2
// when the contest file cannot be read or a task named is not in it.
// Results judged already (by grade) are taken from `known`.
int ReportContest(const ReportOptions& options, std::ostream& out, std::ostream& err,
                  const KnownResults* known = nullptr);

}  // namespace grader::tool
