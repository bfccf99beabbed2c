// The contest file: every entry read by the grader's rules and listed, the
// stops its reading would meet, and the task's own entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grading/contest_file.h"
#include "tool/contest/grader_step.h"
#include "tool/data/files.h"
#include "tool/data/findings.h"

namespace grader::tool {

// The contest file as the grader reads it, checked once for every task.
struct ContestFileCheck {
  DataFile File;
  bool Found = false;        // the grader opens it
  bool LinesBroken = false;  // its line ends make the grader read what its lines do not show
  ContestRead Read;
  std::vector<std::int64_t> EntryLines;  // the line where each entry begins
};

struct ContestCheck {
  bool HasTask = false;        // the task's entry was found, and the grader gets to its tests
  ContestEntry Task;           // the entry that holds for the task
  std::int64_t EntryLine = 0;  // where it begins in the contest file
  int TestsToCheck = 0;        // the tests the grader would reach: 1..min(T, 20)
};

// Checks the contest file of `dataDir` and lists its entries, marking those
// of `tasks` (matched as the grader matches its own name). A copy with CR LF
// line ends may be written in `scratchDir` to see whether its line ends
// change what the grader reads.
ContestFileCheck CheckContestFile(CheckReport& report, const std::filesystem::path& dataDir,
                                  const std::vector<std::string>& tasks,
                                  const std::filesystem::path& scratchDir);

// Checks the entry of the task `task` in the contest file checked before.
ContestCheck CheckTaskEntry(CheckReport& report, const ContestFileCheck& contest,
                            std::string_view task);

// The largest recorded run time, in timer ticks, that passes the time limit
// `limit` the way the grader compares it (ticks x 5 / 91 <= limit); none when
// not even the smallest 32-bit time passes.
std::optional<std::int32_t> TimeLimitTicks(long double limit);

}  // namespace grader::tool
