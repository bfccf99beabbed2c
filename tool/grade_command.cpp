/*
 * Registers the grade subcommand; its callback writes through exitCode, which must outlive the
 * parse.
 */
#include "tool/grade_command.h"

namespace grader::tool {

void AddGradeCommands(CLI::App& app, int& exitCode) {
  CLI::App* grade = app.add_subcommand("grade", "grade every contestant of a contest");
  grade->callback([&exitCode] { exitCode = 0; });
}

}  // namespace grader::tool
