// The whole check of one data directory, test by test, into one report.
#pragma once

#include <filesystem>
#include <string_view>

#include "tool/check/findings.h"

namespace grader::tool {

// Checks the data directory `dataDir` for the task `task`. Junk outputs are
// written in `scratchDir` only; the data directory is only read.
CheckReport CheckDataDir(const std::filesystem::path& dataDir, std::string_view task,
                         const std::filesystem::path& scratchDir);

}  // namespace grader::tool
