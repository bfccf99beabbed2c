// Running pieces of the grader inside the tool. The tool judges contest data
// with the grader's own code, and a stop of the grader is then a finding of
// the tool, not the end of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text.h"
#include "grading/contest_file.h"

namespace grader::tool {

struct StepOutcome {
  bool Ended = false;  // the grader's run would have ended in the step
  int ExitCode = 0;    // its exit code then: the stop's number, or 0 or 1
};

// Runs `step` with a clear status and the grader's console silenced, and
// catches the end of the run. No status is left pending afterwards.
StepOutcome RunGraderStep(const std::function<void()>& step);

// The name by which the grader reaches `file` in the data directory `dataDir`:
// the directory made absolute with "\" for "/", then "\" and the file name.
// A name too long for a text comes back cut, and the grader's opens refuse it.
Text DataFileName(const std::filesystem::path& dataDir, std::string_view file);

// The contest file of a data directory, read entry by entry by the grader.
struct ContestRead {
  bool Opened = false;                      // found by the grader's name rule and opened
  std::int16_t OpenStatus = 0;              // the open's status when it failed
  std::int16_t EntryCount = 0;              // K from the first line
  std::vector<ContestEntry> Entries;        // the entries read whole, in file order
  std::vector<std::uint64_t> EntryOffsets;  // where each entry began, a stopped one too
  StepOutcome Stop;                         // where the grader's reading ended the run, if it did
  std::uint64_t StopOffset = 0;             // the reader's file offset at that stop
};

ContestRead ReadContestData(const std::filesystem::path& dataDir);

// The entry that a grader placed as `task` + ".exe" takes, by the grader's
// matching: the upper-cased name line equal to the task name, which a match
// replaces by the line as written, so the last matching entry holds. Null
// when none matches.
const ContestEntry* FindTaskEntry(const ContestRead& contest, std::string_view task);

}  // namespace grader::tool

namespace grader::tool {

// The files of one test by the grader's own naming: the test input as the
// system path it resolves to, and the contestant's output and time record as
// the names it builds in the contestant's directory.
struct GraderFiles {
  std::string Input;
  std::string Output;
  std::string TimeRecord;
};

// The files of test `test` (from 1) of `task`, named by the grader's test
// preparation.
GraderFiles GraderTestFiles(const std::filesystem::path& dataDir, std::string_view task, int test);

}  // namespace grader::tool
