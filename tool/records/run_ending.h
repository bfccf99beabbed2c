// How one test's run ended and what its execution record shows of why, in
// words for the organiser: the run's summary, the page and show take them
// from here, so that one ending reads the same everywhere.
#pragma once

#include <string>

#include "tool/records/execution_record.h"

namespace grader::tool {

// "exit 0", "crashed, signal 11 (Segmentation fault)", "killed for CPU time
// (limit 5.00 s, killed at 5.50 s)", "not started": the limits from the
// record, never a measured time, so that the same ending reads the same on
// every run.
std::string RunEnding(const ExecutionTest& test, const ExecutionRecord& record);

enum class ReasonDetail { Each, Grouped };

// What the record shows of why the run ended as it did, empty when nothing:
// an answer on standard output in files mode, a #! line ending in CR LF, the
// sandbox's own message when it could not start the program, the meaning of
// an exit code that has one. Grouped leaves out what differs from test to
// test (the count of bytes written), so that tests that ended alike read
// alike.
std::string RunReason(const ExecutionTest& test, const ExecutionRecord& record,
                      ReasonDetail detail = ReasonDetail::Each);

// True when the test's program ran and exited with 0.
bool ExitedZero(const ExecutionTest& test);

}  // namespace grader::tool
