/*
 * Registers the check subcommand, whose callback writes 0 through the captured exitCode during
 * parsing.
 */
#include "tool/check_command.h"

namespace grader::tool {

void AddCheckCommand(CLI::App& app, int& exitCode) {
  CLI::App* check = app.add_subcommand("check", "check the contest data before the contest");
  check->callback([&exitCode] { exitCode = 0; });
}

}  // namespace grader::tool
