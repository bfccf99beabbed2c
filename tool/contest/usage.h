// The exit code that every subcommand gives for bad arguments.
#pragma once

namespace grader::tool {

constexpr int ExitUsage = 3;

}  // namespace grader::tool
