// --fix-line-ends: a copy of the data directory with every line of the text
// files the grader reads ended by CR LF. Never in place, and never half made.
#pragma once

#include <filesystem>
#include <string>

#include "tool/data/findings.h"

namespace grader::tool {

// Writes the copy of `dataDir` into `outDir`, which must not exist or be an
// empty directory outside `dataDir`. The contest file and the test inputs and
// expected outputs of every task it lists get CR LF line ends; every other
// file is copied byte for byte, holes kept. The copy is made under a
// temporary name beside `outDir` and renamed into place when it is whole.
// Each entry not copied as it is (a symbolic link, a FIFO, a device, a
// directory that cannot be read) is a finding in `report` saying what was
// done with it. On failure returns false with the reason in `error`, and
// `outDir` is as it was.
bool WriteFixedCopy(const std::filesystem::path& dataDir, const std::filesystem::path& outDir,
                    CheckReport& report, std::string& error);

}  // namespace grader::tool
