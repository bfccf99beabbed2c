// gradkit: the organiser's tool around the grader. Every subcommand exits
// with its own codes; a usage error prints one line and exits 3.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "tool/check/command.h"
#include "tool/grade/command.h"
#include "tool/usage.h"

int main(int argc, char** argv) {
  CLI::App app{"gradkit: check the contest data, grade every contestant, publish the results"};
  app.require_subcommand(1);
  int exitCode = 0;
  grader::tool::AddCheckCommand(app, exitCode);
  grader::tool::AddGradeCommands(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    std::fprintf(stderr, "gradkit: %s (see gradkit --help)\n", error.what());
    return grader::tool::ExitUsage;
  }
  return exitCode;
}
