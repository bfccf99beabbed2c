// The whole check of one data directory, test by test, into one report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/data/findings.h"

namespace grader::tool {

// How far the check goes: all of it, or what grading should know first,
// which leaves out the junk set (the grader's checking run on hostile
// outputs, the one costly part).
enum class CheckDepth : std::uint8_t { Full, BeforeGrading };

// Checks the data directory `dataDir` for each of `tasks`, the contest file
// once for all of them. Junk outputs and copies are written in `scratchDir`
// only; the data directory is only read.
CheckReport CheckDataDir(const std::filesystem::path& dataDir,
                         const std::vector<std::string>& tasks,
                         const std::filesystem::path& scratchDir,
                         CheckDepth depth = CheckDepth::Full);
CheckReport CheckDataDir(const std::filesystem::path& dataDir, std::string_view task,
                         const std::filesystem::path& scratchDir);

// The tasks whose <task>.exe in `dataDir` is the grader `grader` (a link to
// it or a copy of it), by the name the grader takes from that file, in the
// contest file's order; placed names with no entry last.
std::vector<std::string> PlacedTasks(const std::filesystem::path& dataDir,
                                     const std::filesystem::path& grader);

}  // namespace grader::tool
