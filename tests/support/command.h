// Running a built program with arguments, as a user runs a command.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace grader::testing {

// Runs `program` with the argument vector `argv` (argv[0] included) in
// `workDir`, with standard input empty, both outputs caught, and the extra
// environment ("NAME=value"; "NAME=" with nothing after it removes NAME). A
// program without "/" is searched on PATH. No shell is involved.
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const std::filesystem::path& workDir,
                     const std::vector<std::string>& environment = {});

// Runs `arguments` (the program first, found by its path) in `workDir` with
// standard input empty and the extra environment ("NAME=value"; "NAME="
// with nothing after it removes NAME). No shell is involved.
RunResult RunCommand(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workDir,
                     const std::vector<std::string>& environment = {});

// Runs `program` (its path as argv[0]) in `workDir` as a forked child with
// standard input and error on /dev/null and standard output caught;
// `inChild` runs in the child just before the program starts (to set a
// limit, say). A run that has not ended within `limit` is killed, so that a
// program that blocks fails its test instead of hanging it. `arguments`
// follow argv[0].
RunResult RunChild(const std::filesystem::path& program, const std::filesystem::path& workDir,
                   std::chrono::milliseconds limit, const std::function<void()>& inChild = {},
                   const std::vector<std::string>& arguments = {});

}  // namespace grader::testing
