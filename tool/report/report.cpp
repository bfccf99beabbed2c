/*
 * Turns run records, execution checks and grade files into a ranked report. BuildReport picks the
 * tasks, opens their record directories once, and then judges the contestants on several threads;
 * ResultOf takes a known result or a failed execution check as final and otherwise leaves the
 * verdict to JudgeTask. What compares contestants with one another, namely mixed runs, order,
 * ranks and solved counts, follows on one thread when all results are in. Points are summed only
 * for a grade file that passed every check; otherwise Run and Problem say why not.
 */
#include "tool/report/report.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "tool/contest/stop_meaning.h"
#include "tool/records/sha256.h"
#include "tool/records/time_record.h"
#include "tool/report/execution_check.h"
#include "tool/report/job_check.h"
#include "tool/report/mixed_runs.h"
#include "tool/report/out_dir.h"
#include "tool/report/refused_files.h"
#include "tool/system/parallel.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t GradeFileLimit = 1 << 16;

bool Named(const std::vector<std::string>& names, const ContestTask& task) {
  return std::find(names.begin(), names.end(), task.Name) != names.end();
}

// The first line that is not empty, in brackets after a space, ready to be appended to a problem;
// an empty text when there is none.
std::string StartOfConsole(const RunRecord& record) {
  for (const std::string& line : record.Console) {
    if (!line.empty()) return " (" + line + ")";
  }
  return {};
}

// The records of a task in OUT, whose directories are opened once for all
// contestants: a contest has thousands.
struct TaskRecords {
  // Opened before the threads start and then shared by them all, through const references only.
  RunRecordDirectory Runs;
  DirectoryHandle Executions;
  bool ExpectRuns = false;  // its programs are run here, so each should have a record
};

// `directory` is a handle of the contestant's directory, or -1.
TaskResult ResultOf(const ContestTask& task, const TaskRecords& records, const JobCheck& job,
                    const Contestant& contestant, int directory, const ReportChoice& choice,
                    const KnownResults* known) {
  // A result handed in is returned as it is: neither the execution check nor the run record is
  // looked at again.
  if (known != nullptr) {
    const auto found = known->find({task.Name, contestant.Name});
    if (found != known->end()) return found->second;
  }
  // Outputs that gradkit run recorded count only as it left them.
  const ExecutionCheck& execution = job.Check;
  if (!execution.Run.empty()) return UntrustedRun(execution);
  std::string recordError;
  const auto record = ReadRunRecord(records.Runs, contestant.Name, recordError);
  // A record that cannot be read is not the same as no record. Taken as none, it could let a task
  // graded elsewhere be scored from its grade file, so it ends here with Recorded set.
  if (!recordError.empty()) {
    TaskResult result;
    result.Recorded = true;
    result.Run = "bad run record";
    result.Problem = "the run record is " + recordError;
    return result;
  }
  TaskResult result =
      JudgeTask(task, contestant, record, Named(choice.GradedElsewhere, task), nullptr, directory);
  // Both steps come after JudgeTask because they add to its result, and MarkCompileError replaces
  // its Run and Problem.
  result.RunEnds = execution.Ends;
  MarkCompileError(result, execution);
  return result;
}

}  // namespace

// Changes only the words of the result: Scored, Score and Grades stay, so the points still count.
// BuildReport looks for this exact Run text to list the problem of a scored task as well.
void MarkCompileError(TaskResult& result, const ExecutionCheck& check) {
  if (check.CompileError.empty()) return;
  result.Run = "compile error";
  // A text that already begins with the words is kept, so they are not doubled; "exit code 1"
  // becomes "compile error (exit code 1)".
  result.Problem = check.CompileError.rfind("compile error", 0) == 0
                       ? check.CompileError
                       : "compile error (" + check.CompileError + ")";
}

// Run carries the short verdict and Problem the same with its details: "not run" with the problems
// "a" and "b" gives "not run; a; b". No points are set.
TaskResult UntrustedRun(const ExecutionCheck& check) {
  TaskResult result;
  result.Run = check.Run;
  result.Problem = check.Run;
  for (const std::string& problem : check.Problems) result.Problem += "; " + problem;
  return result;
}

std::string GradeFileName(const ContestTask& task) {
  return task.Name + ".grd";
}

ContestantFile ReadGradeFileOf(const ContestTask& task, const Contestant& contestant,
                               int directory) {
  return ReadContestantFile(contestant, GradeFileName(task), GradeFileLimit, directory);
}

// A row of gates, each of which fills Run and Problem and returns: a run that failed, no record, a
// changed grade file, a missing one, a malformed one. The order matters, as a later gate relies on
// the earlier ones having passed. A `gradeFile` passed in is used instead of reading the file, and
// `directory` then plays no part.
TaskResult JudgeTask(const ContestTask& task, const Contestant& contestant,
                     const std::optional<RunRecord>& record, bool gradedElsewhere,
                     const ContestantFile* gradeFile, int directory) {
  TaskResult result;
  result.Record = record;
  result.Recorded = record.has_value();
  if (result.Record && !RunExitedCleanly(*result.Record)) {
    const RunRecord& record = *result.Record;
    result.Run = RunEnd(record);
    if (record.TimedOut) {
      result.Problem = fmt::format("timed out after {} s", record.TimeoutSeconds);
    } else if (!record.Started) {
      result.Problem = "not started: " + record.StartError;
    } else {
      result.Problem = result.Run + StartOfConsole(record);
      if (record.Stop != 0) result.Problem += ": " + StopMeaning(record.Stop);
    }
    return result;
  }
  // A grade file counts only after a recorded run of this tool, or when the
  // organiser says that the task was graded elsewhere.
  if (!result.Record && !gradedElsewhere) {
    result.Run = "not graded";
    result.Problem = result.Run;
    return result;
  }
  const ContestantFile read =
      gradeFile != nullptr ? *gradeFile : ReadGradeFileOf(task, contestant, directory);
  // The file must be as the record left it, which includes one that has since appeared or gone.
  // Sizes are compared first, so the digest is computed only when they agree. A file that is there
  // but could not be read is not called changed; its own problem is told further down.
  if (result.Record && (read.Found != result.Record->GradeFileThere ||
                        (read.Found && read.Problem.empty() &&
                         (read.Bytes.size() != result.Record->GradeFileSize ||
                          Sha256Hex(read.Bytes) != result.Record->GradeFileSha256)))) {
    result.Run = "changed after grading";
    result.Problem = fmt::format("{} changed after grading",
                                 read.Found ? ShownText(read.Name) : GradeFileName(task));
    return result;
  }
  if (!read.Found) {
    // With a record, the run is known to have left no file; without one, only a task graded
    // elsewhere gets this far, and it is simply not graded.
    result.Run = result.Record ? "no grade file" : "not graded";
    result.Problem = read.Problem.empty() ? result.Run : result.Run + ": " + read.Problem;
    return result;
  }
  GradeFileRead parsed;
  // A file that was found but not read goes the way of a malformed one, with the read problem as
  // the reason in place of the parser's.
  parsed.Reason = read.Problem;
  if (read.Problem.empty()) parsed = ParseGradeFile(read.Bytes, task.Shape);
  if (!parsed.Ok) {
    result.Run = "malformed grade file";
    result.Problem = parsed.Line > 0 ? fmt::format("malformed grade file, line {}: {}", parsed.Line,
                                                   parsed.Reason)
                                     : fmt::format("malformed grade file: {}", parsed.Reason);
    return result;
  }
  result.Scored = true;
  result.Run = result.Record ? "graded" : "graded elsewhere";
  result.Grades = parsed.Grades;
  result.NoTime = RunnerFailures(contestant.Directory, task.Name, result.Grades.Times);
  // Rows and tests count from 1, the vectors from 0. Points 2 and 3 with results 1 and 0 add 2 * 1
  // + 3 * 0 = 2. The cast makes the product 64 bits wide before it is computed.
  for (int row = 1; row <= result.Grades.Rows; ++row) {
    for (int test = 1; test <= result.Grades.Tests; ++test) {
      result.Score += static_cast<std::int64_t>(PointsAt(task, row, test)) *
                      result.Grades.Results[row - 1][test - 1];
    }
  }
  return result;
}

namespace {

// A task is reported when its grader is placed, when it is named, when runs
// of it were recorded, or when the organiser says it was graded elsewhere;
// never because a contestant's directory holds a file of its name.
bool Reported(const ContestPaths& paths, const ContestTask& task, const ReportChoice& choice) {
  if (task.Placed || Named(choice.Named, task) || Named(choice.GradedElsewhere, task)) return true;
  DirectoryHandle runs;
  std::string error;
  // Stays false for every failure other than a missing directory, so a task whose records cannot
  // be opened is still reported and the trouble shows.
  bool missing = false;
  // A link on the way is reported as the records' problem, never followed.
  return OpenOutDirectory(paths.Out, {"runs", task.Name}, false, runs, error, &missing) || !missing;
}

}  // namespace

std::string ContestTitle(const fs::path& contest) {
  std::error_code error;
  // Made absolute so that "." gives the name of the directory it stands for. "/srv/verseny/" has
  // an empty last part, and its parent path then gives "verseny"; "/" has no name at all and
  // becomes "Contest".
  fs::path whole = fs::absolute(contest, error);
  if (error) whole = contest;
  whole = whole.lexically_normal();
  std::string name = whole.filename().string();
  if (name.empty()) name = whole.parent_path().filename().string();  // a path ending in "/"
  return name.empty() ? "Contest" : name;
}

// An estimate for reserving memory, not a limit. One task of 10 tests and 2 rows at 20 bytes a
// cell gives 1024 + 20 * 20 = 1424. A task without rows is counted as having one.
std::size_t ContestantRoom(const Report& report, std::size_t perCell) {
  constexpr std::size_t PerContestant = 1024;
  std::size_t cells = 0;
  for (const ContestTask& task : report.Tasks) {
    cells += static_cast<std::size_t>(std::max(task.Shape.Tests, 0)) *
             static_cast<std::size_t>(std::max(task.Shape.Rows, 1));
  }
  return PerContestant + cells * perCell;
}

// With 1424 bytes for each of 1000 contestants this is 65536 + 1424000 = 1489536 bytes.
std::size_t TextRoom(const Report& report, std::size_t perCell) {
  // Room for a text of gigabytes is left to grow as it will.
  constexpr std::size_t LargestRoom = std::size_t{1} << 30;
  return std::min(LargestRoom,
                  (1 << 16) + report.Contestants.size() * ContestantRoom(report, perCell));
}

// Row and test count from 1. Outside the table the answer is 0, so a grade with more rows or tests
// than the table adds no points for them.
int PointsAt(const ContestTask& task, int row, int test) {
  if (row < 1 || row > static_cast<int>(task.Points.size())) return 0;
  const auto& points = task.Points[row - 1];
  if (test < 1 || test > static_cast<int>(points.size())) return 0;
  return points[test - 1];
}

Report BuildReport(const ContestPaths& paths, const std::vector<ContestTask>& tasks,
                   const std::vector<Contestant>& contestants, const ReportChoice& choice,
                   const KnownResults* known) {
  Report report;
  for (const ContestTask& task : tasks) {
    if (Reported(paths, task, choice)) {
      report.Tasks.push_back(task);
    } else {
      report.NotGraded.push_back(fmt::format(
          "task {} of verseny.dat is not graded: no grader is placed as {}.exe and no run of it "
          "is recorded",
          ShownText(task.Name), ShownText(task.Name)));
    }
  }
  std::vector<TaskRecords> records(report.Tasks.size());
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    records[t].Runs = OpenRunRecords(paths.Out, report.Tasks[t].Name);
    records[t].Executions = OpenExecutionRecords(paths.Out, report.Tasks[t].Name);
    // A missing execution record counts against a contestant only when the task has some record
    // here and its outputs are not said to come from elsewhere. Otherwise everybody would be "not
    // run" on a task whose programs were never run here.
    records[t].ExpectRuns = !Named(choice.OutputsElsewhere, report.Tasks[t]) &&
                            RunsRecordedHere(records[t].Executions.Get());
  }
  // Each contestant's files are read on their own, most of the time spent
  // waiting for the system, so on several threads.
  report.Contestants.resize(contestants.size());
  // Indexed by task, then by contestant in the order of the input. Like the contestants' results
  // it has its full size before the threads start, so each thread writes only the elements of its
  // own index and nothing is moved under another.
  std::vector<std::vector<std::optional<Provenance>>> origins(
      report.Tasks.size(), std::vector<std::optional<Provenance>>(contestants.size()));
  ForEachIndex(contestants.size(), WorkThreads(), [&](std::size_t i) {
    const Contestant& contestant = contestants[i];
    ContestantResult& result = report.Contestants[i];
    result.Name = contestant.Name;
    // A directory that cannot be opened is told of by each reader on its own.
    std::string unused;
    const DirectoryHandle directory(OpenContestantDirectory(contestant, unused));
    for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
      const ContestTask& task = report.Tasks[t];
      const bool judged =
          known != nullptr && known->find({task.Name, contestant.Name}) != known->end();
      // Grade checked the jobs it judged already; their notes come from the record.
      const JobCheck job =
          judged
              ? JobCheck{ReadExecutionRecord(records[t].Executions.Get(), contestant.Name), {}, {}}
              : CheckJob(records[t].Executions.Get(), paths, task, contestant,
                         records[t].ExpectRuns);
      const ExecutionRead& execution = job.Read;
      // An unreadable or missing record leaves nullopt, which CheckMixedRuns passes over.
      if (execution.Readable) origins[t][i] = execution.Record.Origin;
      for (std::string& note : RefusedFiles(directory.Get(), task)) {
        result.Notes.push_back(std::move(note));
      }
      for (std::string& note : RunNotes(execution, task)) {
        result.Notes.push_back(std::move(note));
      }
      TaskResult taskResult =
          ResultOf(task, records[t], job, contestant, directory.Get(), choice, known);
      if (taskResult.Scored) result.Total += taskResult.Score;
      // A scored task with a compile error appears both in the total and among the problems.
      if (!taskResult.Scored || taskResult.Run == "compile error") {
        result.Problems.push_back(task.Name + ": " + taskResult.Problem);
      }
      // Exactly one result is added for each reported task, in the order of report.Tasks; the
      // solved counts below index by that order.
      result.Tasks.push_back(std::move(taskResult));
    }
  });
  // Has to come before the sort: origins and mixed.Problems follow the order of the input, and
  // after sorting index i would name another contestant.
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    MixedRuns mixed = CheckMixedRuns(report.Tasks[t].Name, origins[t]);
    if (mixed.Note.empty()) continue;
    report.MixedRuns.push_back(std::move(mixed.Note));
    for (std::size_t i = 0; i < contestants.size(); ++i) {
      if (mixed.Problems[i].empty()) continue;
      report.Contestants[i].Problems.push_back(report.Tasks[t].Name + ": " + mixed.Problems[i]);
    }
  }
  // Taken after the mixed runs, whose problems count here too.
  report.HasProblems = std::any_of(report.Contestants.begin(), report.Contestants.end(),
                                   [](const ContestantResult& c) { return !c.Problems.empty(); });
  std::sort(report.Contestants.begin(), report.Contestants.end(),
            [](const ContestantResult& a, const ContestantResult& b) {
              // Equal totals are ordered by name, so the order does not depend on that of the
              // input.
              if (a.Total != b.Total) return a.Total > b.Total;
              return a.Name < b.Name;
            });
  for (std::size_t i = 0; i < report.Contestants.size(); ++i) {
    // Equal totals share a rank and the next one skips: 90, 80, 80, 70 give the ranks 1, 2, 2, 4.
    // This needs the contestants sorted already.
    const bool tie = i > 0 && report.Contestants[i].Total == report.Contestants[i - 1].Total;
    report.Contestants[i].Rank = tie ? report.Contestants[i - 1].Rank : static_cast<int>(i) + 1;
  }
  for (std::size_t t = 0; t < report.Tasks.size(); ++t) {
    std::vector<int> solved(static_cast<std::size_t>(std::max(report.Tasks[t].Shape.Tests, 0)), 0);
    for (const ContestantResult& contestant : report.Contestants) {
      const TaskResult& result = contestant.Tasks[t];
      if (!result.Scored) continue;
      for (int test = 1; test <= result.Grades.Tests; ++test) {
        // A test counts once for a contestant however many rows it has: results 0 and 1 in two
        // rows add one, not two, and one row with a result other than 0 is enough.
        bool any = false;
        for (int row = 1; row <= result.Grades.Rows; ++row) {
          any = any || result.Grades.Results[row - 1][test - 1] != 0;
        }
        if (any) ++solved[test - 1];
      }
    }
    report.Solved.push_back(std::move(solved));
  }
  return report;
}

}  // namespace grader::tool
