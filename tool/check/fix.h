// --fix-line-ends: a copy of the data directory with every line of the text
// files the grader reads ended by CR LF. Never in place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

// Writes the copy of `dataDir` into `outDir`, which must not exist or be an
// empty directory outside `dataDir`. The contest file and the test inputs
// and expected outputs of `tasks` get CR LF line ends; every other file is
// copied byte for byte. On failure returns false with the reason in `error`.
bool WriteFixedCopy(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                    const std::vector<std::string>& tasks, std::string& error);

}  // namespace grader::tool
