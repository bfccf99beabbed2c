// The results of a contest, built from the run records and the grade files
// that are there, with the contest file's points. Nothing is run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/contest/contestant_file.h"
#include "tool/report/execution_check.h"
#include "tool/report/grade_file_reader.h"
#include "tool/report/run_record.h"

namespace grader::tool {

// One task of one contestant.
struct TaskResult {
  std::string Run;           // graded, stopped NNN, timed out, signal S, exit N, no grade file, ...
  bool Scored = false;       // the grade file was read and counts
  bool Recorded = false;     // there is a run record of it
  std::string Problem;       // what went wrong, empty when scored from a recorded run
  std::int64_t Score = 0;    // when scored
  GradeFile Grades;          // when scored
  std::vector<bool> NoTime;  // [test - 1]: 999 ticks that stand for a runner that failed
  std::vector<std::string> RunEnds;  // [test - 1]: how gradkit run's run ended, empty when clean
  std::optional<RunRecord> Record;
};

struct ContestantResult {
  std::string Name;               // bytes as they are
  std::vector<TaskResult> Tasks;  // one per report task
  std::int64_t Total = 0;
  int Rank = 0;
  std::vector<std::string> Problems;  // "TASK: what happened"
  std::vector<std::string> Notes;     // files the grader refused or will refuse
};

// An error or warning that the check of the contest data found before
// grading, as gradkit check prints it (its text shown already).
struct DataCheckLine {
  bool Error = false;
  std::string Text;
};

struct Report {
  std::string Title;                          // the page's: the contest's name, bytes as they are
  std::vector<ContestTask> Tasks;             // the graded tasks, in the contest file's order
  std::vector<ContestantResult> Contestants;  // ranked: total descending, then name
  std::vector<std::vector<int>> Solved;       // [task][test - 1]: contestants with a result
  std::vector<std::string> NotGraded;         // a note for each task of the contest file left out
  std::vector<DataCheckLine> DataCheck;       // what the check of the data found, shown above all
  std::vector<std::string> MixedRuns;         // a note for each task whose runs do not compare
  bool HasProblems = false;
};

// Results already judged, by task name and contestant name.
using KnownResults = std::map<std::pair<std::string, std::string>, TaskResult>;

// The tasks reported besides those with a placed grader or run records,
// by their names as the contest file spells them.
struct ReportChoice {
  std::vector<std::string> Named;             // named for grading (--task)
  std::vector<std::string> GradedElsewhere;   // their grade files are taken without a run record
  std::vector<std::string> OutputsElsewhere;  // their programs need no execution record here
};

// The contestant's grade file of the task, found and read as the grader
// names it in its working directory (`directory`, a handle of it, or -1 to
// open it).
ContestantFile ReadGradeFileOf(const ContestTask& task, const Contestant& contestant,
                               int directory = -1);

// The result of a task whose run the check does not vouch for: not graded.
TaskResult UntrustedRun(const ExecutionCheck& check);

// A result whose source did not compile says so, as its run and its problem.
void MarkCompileError(TaskResult& result, const ExecutionCheck& check);

// The result of a task of a contestant from its run record, if there is one,
// and its grade file, which counts only after a run that exited with 0 and
// while it is the file the record describes; without a record only when the
// task was graded elsewhere. `gradeFile`, when given, is the file read
// already; else it is read from `directory` as ReadGradeFileOf reads it.
TaskResult JudgeTask(const ContestTask& task, const Contestant& contestant,
                     const std::optional<RunRecord>& record, bool gradedElsewhere,
                     const ContestantFile* gradeFile = nullptr, int directory = -1);

// Builds the report of the tasks with a placed grader, run records, or named
// in `choice`. Results in `known` are taken as they are; the others are read
// from the run records and grade files.
Report BuildReport(const ContestPaths& paths, const std::vector<ContestTask>& tasks,
                   const std::vector<Contestant>& contestants, const ReportChoice& choice,
                   const KnownResults* known = nullptr);

// Room for a text of `report` of about `perCell` bytes a cell of its grids
// (a score row of a test of a task of a contestant) and a little more a
// contestant: reserved at once, a large text is never copied as it grows,
// and room it does not fill is never touched.
std::size_t TextRoom(const Report& report, std::size_t perCell);

// The same room for one contestant's part.
std::size_t ContestantRoom(const Report& report, std::size_t perCell);

// The contest's name for a title: the last name of its directory's path,
// "." and ".." taken as the directory they name; "Contest" for the root.
std::string ContestTitle(const std::filesystem::path& contest);

// The points of a task at a row and test, both from 1.
int PointsAt(const ContestTask& task, int row, int test);

}  // namespace grader::tool
