#include "tool/verify/command.h"

#include <iostream>
#include <memory>

#include "tool/contest/contest_options.h"
#include "tool/contest/usage.h"
#include "tool/system/cpu_topology.h"

namespace grader::tool {
namespace {

struct VerifyArguments {
  std::string Contest;
  std::string Out;
  std::string Data;
  std::string Jury;
  std::vector<std::string> Tasks;
  int Jobs = 0;
  std::string Io = "files";
  double Memory = 256;
  int Processes = 0;  // not given
  double OutputLimit = 64;
  double WallLimit = 0;
  unsigned UidBase = 70000;
  bool Json = false;
};

constexpr double Mebibyte = 1024.0 * 1024.0;

}  // namespace

void AddVerifyCommand(CLI::App& app, int& exitCode, JurySteps steps) {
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
  command->add_option("--io", verify->Io, "files (TASK.be and TASK.ki) or stdio, as for run")
      ->check(CLI::IsMember({"files", "stdio"}));
  command->add_option("--memory", verify->Memory, "MiB of memory a program may use (256)")
      ->check(CLI::Range(1.0, 1048576.0));
  command
      ->add_option("--processes", verify->Processes,
                   "processes and threads a program may have (16 where a cgroup counts them)")
      ->check(CLI::Range(1, 4096));
  command->add_option("--output-limit", verify->OutputLimit, "MiB a program may write (64)")
      ->check(CLI::Range(0.001, 1048576.0));
  command
      ->add_option("--wall-limit", verify->WallLimit,
                   "seconds of wall time a test may take (4 x the time limit + 2)")
      ->check(CLI::Range(0.01, 1e6));
  command->add_option("--uid-base", verify->UidBase, "the first of the slots' user ids (70000)")
      ->check(CLI::Range(1000u, 4000000000u));
  command->add_flag("--json", verify->Json, "print one JSON document instead of lines");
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
    options.Jury = verify->Jury.empty() ? std::filesystem::path(verify->Contest) / "jury"
                                        : std::filesystem::path(verify->Jury);
    options.Tasks = verify->Tasks;
    options.Jobs = verify->Jobs > 0 ? verify->Jobs : AllowedPhysicalCores();
    options.Stdio = verify->Io == "stdio";
    if (verify->WallLimit > 0) options.WallLimit = verify->WallLimit;
    options.Sandbox.UidBase = verify->UidBase;
    options.Sandbox.MemoryBytes = static_cast<std::uint64_t>(verify->Memory * Mebibyte);
    options.Sandbox.Processes = verify->Processes;
    options.Sandbox.OutputBytes = static_cast<std::uint64_t>(verify->OutputLimit * Mebibyte);
    options.Json = verify->Json;
    exitCode = VerifyContest(options, steps, std::cout, std::cerr);
  });
}

}  // namespace grader::tool
