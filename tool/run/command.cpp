/*
 * Declares the options of the run subcommand, ties them to one RunArguments and sets the callback
 * that acts on them after parsing. The callback takes one of three ways: a single probe, the
 * sandbox check, or a contest run handed to RunContest. The result goes out through `exitCode`, a
 * reference that has to stay valid until the command line is parsed.
 */
#include "tool/run/command.h"

#include <iostream>
#include <memory>

#include "tool/contest/contest_options.h"
#include "tool/contest/usage.h"
#include "tool/run/run_contest.h"
#include "tool/sandbox/probes.h"
#include "tool/sandbox/program_limits.h"
#include "tool/system/cpu_topology.h"

namespace grader::tool {
namespace {

struct RunArguments {
  PathOptions Paths;
  std::vector<std::string> Tasks;
  std::vector<std::string> Contestants;
  // 0 means not given; the range check on --jobs starts at 1, so a user cannot enter it.
  int Jobs = 0;
  ProgramLimitArguments Limits;
  bool NoSandbox = false;
  bool Quiet = false;
  JobOptions Choice;
  bool CheckSandbox = false;
  std::string DataProbe;
  std::string Probe;
};

}  // namespace

void AddRunCommand(CLI::App& app, int& exitCode) {
  // CLI11 fills these fields while parsing, after this function has returned. The callback's copy
  // of the pointer keeps them alive until then.
  auto run = std::make_shared<RunArguments>();
  CLI::App* command = app.add_subcommand(
      "run", "run every contestant's program on every test in a sandbox, recording each run");
  // What a contest run takes and the sandbox check would ignore.
  std::vector<CLI::Option*> contestOnly;
  contestOnly.push_back(command->add_option("CONTEST", run->Paths.Contest,
                                            "the contest directory (data/ and contestants/)"));
  contestOnly.push_back(command->add_option("--out", run->Paths.Out,
                                            "where the execution records go (CONTEST/results)"));
  // Left out of contestOnly, since the sandbox check is given the data directory too.
  command->add_option("--data", run->Paths.Data, "the data directory (CONTEST/data)");
  contestOnly.push_back(
      command->add_option("--contestants", run->Paths.Contestants,
                          "the directory of contestant directories (CONTEST/contestants)"));
  contestOnly.push_back(
      command->add_option("--task", run->Tasks, "run only this task (repeatable)"));
  contestOnly.push_back(command->add_option("--contestant", run->Contestants,
                                            "run only this contestant, as listed (repeatable)"));
  contestOnly.push_back(
      command
          ->add_option("--jobs,-j", run->Jobs,
                       "programs run at once, each slot on a physical core of its own while there "
                       "are cores (default: the physical cores of the CPUs this process may use)")
          ->check(CLI::Range(1, 4096)));
  for (CLI::Option* option : AddProgramLimitOptions(*command, run->Limits)) {
    contestOnly.push_back(option);
  }
  // Also allowed beside --check-sandbox, because the flag is part of the configuration being
  // checked.
  command->add_flag("--no-sandbox", run->NoSandbox,
                    "run without bubblewrap, for trusted programs only");
  contestOnly.push_back(command->add_flag(
      "--quiet,-q", run->Quiet,
      "no progress and no line a finished job; the summary lists only the jobs with a test that "
      "did not end in exit 0"));
  AddJobOptions(*command, run->Choice, "run", false);
  // get_option throws for an unknown name, so this has to follow AddJobOptions, which declares the
  // three.
  for (const char* name : {"--list", "--one", "--shard"})
    contestOnly.push_back(command->get_option(name));
  CLI::Option* check = command->add_flag(
      "--check-sandbox", run->CheckSandbox,
      "run hostile probes in the sandbox as configured here, and say whether it held");
  // CLI11 then rejects a command line that has both, instead of dropping the contest option
  // silently.
  for (CLI::Option* option : contestOnly) check->excludes(option);
  // The empty group hides an option from the help text.
  command
      ->add_option("--probe-data", run->DataProbe,
                   "with --check-sandbox: a data directory the probes try to read")
      ->group("");
  command->add_option("--probe", run->Probe, "run one probe (inside the box)")->group("");
  command->callback([run, &exitCode] {
    // Comes first, so that a probe needs neither CONTEST nor valid limits.
    if (!run->Probe.empty()) {
      exitCode = RunProbe(run->Probe, run->DataProbe);
      return;
    }
    ProgramLimits limits = ChosenLimits(run->Limits);
    limits.Sandbox.NoSandbox = run->NoSandbox;
    if (run->CheckSandbox) {
      // The path probe reads the data directory named, or one made for it.
      exitCode = CheckSandbox(limits.Sandbox, run->Paths.Data, std::cout, std::cerr);
      return;
    }
    // Checked by hand, as marking CONTEST required would also demand it for --check-sandbox and
    // --probe.
    if (run->Paths.Contest.empty()) {
      std::cerr << "gradkit run: CONTEST is required (or --check-sandbox)\n";
      exitCode = ExitUsage;
      return;
    }
    const auto paths = ChosenPaths(run->Paths, "run", std::cerr);
    const auto jobs = ChosenJobs(run->Choice, "run", std::cerr);
    // Both choices are evaluated before either is tested, so one call can report mistakes in the
    // paths and in the job options.
    if (!paths || !jobs) {
      exitCode = ExitUsage;
      return;
    }
    RunOptions options;
    options.Paths = *paths;
    options.Tasks = run->Tasks;
    options.Contestants = run->Contestants;
    options.Jobs = run->Jobs > 0 ? run->Jobs : AllowedPhysicalCores();
    options.Choice = *jobs;
    options.Limits = limits;
    options.Quiet = run->Quiet;
    exitCode = RunContest(options, std::cout, std::cerr);
  });
}

}  // namespace grader::tool
