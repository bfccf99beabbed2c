// A job's execution record as grading takes it: read and checked under the
// job's shared lock, so never while a run of it goes on; a job that should
// have a record and has none is "not run", never a silent zero.
#pragma once

#include <string>

#include "tool/contest/contest_layout.h"
#include "tool/records/execution_record.h"
#include "tool/report/execution_check.h"

namespace grader::tool {

struct JobCheck {
  ExecutionRead Read;
  ExecutionCheck Check;
  std::string RecordDigest;  // the SHA-256 of the record as checked, empty when none
};

// Whether the task's runs are made here: OUT/executions/<task>, open as
// `executions` (or -1), holds some contestant's execution record.
bool RunsRecordedHere(int executions);

// Checks the contestant's job of the task. With `expectRun` (the task's
// runs are made here) a contestant with a program the runner starts but no
// execution record is "not run".
JobCheck CheckJob(int executions, const ContestPaths& paths, const ContestTask& task,
                  const Contestant& contestant, bool expectRun);

// Whether the job's record is still the one checked and no run holds it:
// after its grader ran, so that a run started meanwhile is not graded.
bool StillAsChecked(int executions, const Contestant& contestant, const std::string& digest);

}  // namespace grader::tool
