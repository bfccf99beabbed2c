// gradkit: the organiser's tool around the grader. Every subcommand exits
// with its own codes; a usage error prints one line and exits 3.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "tool/check/command.h"
#include "tool/compile/command.h"
#include "tool/compile/compile_contest.h"
#include "tool/contest/usage.h"
#include "tool/grade/command.h"
#include "tool/place/command.h"
#include "tool/run/command.h"
#include "tool/run/run_contest.h"
#include "tool/verify/command.h"

namespace {

// verify compiles and runs the jury's programs by the compile and run
// commands' own work, as for contestants: wired here, where every command is.
grader::tool::JurySteps CompileAndRun() {
  using namespace grader::tool;
  JurySteps steps;
  steps.Compile = [](const JuryRound& round, std::ostream& out, std::ostream& err) {
    CompileOptions options;
    options.Paths = round.Paths;
    options.Tasks = {round.Task};
    options.Jobs = round.Jobs;
    options.Languages = BuiltInLanguages();
    options.UidBase = round.Limits.Sandbox.UidBase;
    return CompileContest(options, out, err);
  };
  steps.Run = [](const JuryRound& round, std::ostream& out, std::ostream& err) {
    RunOptions options;
    options.Paths = round.Paths;
    options.Tasks = {round.Task};
    options.Jobs = round.Jobs;
    options.Limits = round.Limits;
    options.Quiet = true;
    return RunContest(options, out, err);
  };
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  // Named, so that every usage line says gradkit and not the path it was started by.
  CLI::App app{
      "gradkit: check the contest data, run the contestants' programs, grade them, publish the "
      "results",
      "gradkit"};
  app.set_version_flag("--version", "gradkit " GRADKIT_VERSION, "print the version and exit");
  app.set_help_all_flag("--help-all", "print the help of every command and exit");
  app.require_subcommand(1);
  int exitCode = 0;
  grader::tool::AddCheckCommand(app, exitCode);
  grader::tool::AddCompileCommand(app, exitCode);
  grader::tool::AddGradeCommands(app, exitCode);
  grader::tool::AddPlaceCommand(app, exitCode);
  grader::tool::AddRunCommand(app, exitCode);
  grader::tool::AddVerifyCommand(app, exitCode, CompileAndRun());
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    std::fprintf(stderr, "gradkit: %s (see gradkit --help)\n", error.what());
    return grader::tool::ExitUsage;
  }
  return exitCode;
}
