// What the grade trusts of a run: a task and contestant with an execution
// record is graded only when the record is complete and every output and
// time record of the task there is the one the run wrote.
#pragma once

#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/records/execution_record.h"

namespace grader::tool {

struct ExecutionCheck {
  bool Recorded = false;              // an execution record is there
  std::string Run;                    // "changed after running" or "run incomplete" when it fails
  std::vector<std::string> Problems;  // each naming the test and the file
  std::vector<std::string> Ends;      // [test - 1]: how the run ended, empty for a clean exit
  // The job's source did not compile: why, and the first lines the compiler
  // said (shown already). The grader still runs, finding no program.
  std::string CompileError;
};

// `read` is the task's execution record of the contestant.
ExecutionCheck CheckExecution(const ExecutionRead& read, const ContestPaths& paths,
                              const ContestTask& task, const Contestant& contestant);

// The notes a run leaves for the report: that it had no sandbox, or which
// limits it held less strictly than asked.
std::vector<std::string> RunNotes(const ExecutionRead& read, const ContestTask& task);

}  // namespace grader::tool
