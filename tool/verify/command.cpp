/*
 * Registers the verify subcommand, whose options CLI11 writes into a shared VerifyArguments while
 * parsing. Its callback then turns them into VerifyOptions, filling in what was not given, calls
 * VerifyContest and stores the result in the caller's exit code.
 */
#include "tool/verify/command.h"

#include <iostream>
#include <memory>

#include "tool/contest/contest_options.h"
#include "tool/contest/usage.h"
#include "tool/sandbox/program_limits.h"
#include "tool/system/cpu_topology.h"

namespace grader::tool {
namespace {

struct VerifyArguments {
  std::string Contest;
  std::string Out;
  std::string Data;
  std::string Jury;
  std::vector<std::string> Tasks;
  // 0 stands for not given, since the range check on the option admits only 1 to 4096.
  int Jobs = 0;
  ProgramLimitArguments Limits;
  bool Json = false;
};

}  // namespace

void AddVerifyCommand(CLI::App& app, int& exitCode, JurySteps steps) {
  // The options are bound to these members by reference and the callback runs after this function
  // has returned, so the callback's copy of the pointer keeps them alive.
  auto verify = std::make_shared<VerifyArguments>();
  CLI::App* command = app.add_subcommand(
      "verify",
      "run the jury's own programs as the contestants' are and check each gets the verdict it "
      "is filed under");
  command->add_option("CONTEST", verify->Contest, "the contest directory (data/ and jury/)")
      ->required();
  command->add_option("--jury", verify->Jury,
                      "the jury's programs, <task>/<expected>/<name>.<ext> (CONTEST/jury)");
  command->add_option("--out", verify->Out,
                      "where the jury's runs go, in its jury/ folder (CONTEST/results)");
  command->add_option("--data", verify->Data, "the data directory (CONTEST/data)");
  command->add_option("--task", verify->Tasks,
                      "verify only this task (repeatable; default: every task with a folder "
                      "in the jury folder)");
  command
      ->add_option("--jobs,-j", verify->Jobs,
                   "programs run at once, as gradkit run runs them (default: the physical cores "
                   "of the CPUs this process may use)")
      ->check(CLI::Range(1, 4096));
  // Run as the contestants' programs are, under the same options.
  AddProgramLimitOptions(*command, verify->Limits);
  command->add_flag("--json", verify->Json, "print one JSON document instead of lines");
  // exitCode is held by reference and must outlive the parse; it keeps its value when another
  // command is chosen.
  command->callback([verify, steps, &exitCode] {
    PathOptions given;
    given.Contest = verify->Contest;
    given.Out = verify->Out;
    given.Data = verify->Data;
    const auto paths = ChosenPaths(given, "verify", std::cerr);
    if (!paths) {
      exitCode = ExitUsage;
      return;
    }
    VerifyOptions options;
    options.Paths = *paths;
    // Built from the contest directory as typed, so CONTEST c gives c/jury unless --jury names
    // another.
    options.Jury = verify->Jury.empty() ? std::filesystem::path(verify->Contest) / "jury"
                                        : std::filesystem::path(verify->Jury);
    options.Tasks = verify->Tasks;
    options.Jobs = verify->Jobs > 0 ? verify->Jobs : AllowedPhysicalCores();
    options.Limits = ChosenLimits(verify->Limits);
    options.Json = verify->Json;
    exitCode = VerifyContest(options, steps, std::cout, std::cerr);
  });
}

}  // namespace grader::tool
