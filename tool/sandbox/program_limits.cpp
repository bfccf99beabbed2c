/*
 * Binds the options for a program's limits to a plain struct, then turns that struct into the
 * units the sandbox takes. Parsing writes through references into the caller's struct, so it must
 * outlive the parse, and ChosenLimits must run after it. Options left out keep the struct's
 * defaults.
 */
#include "tool/sandbox/program_limits.h"

namespace grader::tool {

std::vector<CLI::Option*> AddProgramLimitOptions(CLI::App& command, ProgramLimitArguments& given) {
  std::vector<CLI::Option*> testsOnly;
  testsOnly.push_back(command.add_option("--io", given.Io, "files (TASK.be and TASK.ki) or stdio")
                          ->check(CLI::IsMember({"files", "stdio"})));
  // The lower bound is above 0, so a typed value cannot be mistaken for the 0 that means not
  // given.
  testsOnly.push_back(command
                          .add_option("--wall-limit", given.WallLimit,
                                      "seconds of wall time a test may take (4 x the time limit "
                                      "+ 2)")
                          ->check(CLI::Range(0.001, 1e6)));
  command.add_option("--memory", given.Memory, "MiB of memory a program may use (256)")
      ->check(CLI::Range(1.0, 1048576.0));
  command
      .add_option("--processes", given.Processes,
                  "processes and threads a program may have (16; 1 where no cgroup counts them)")
      ->check(CLI::Range(1, 4096));
  command.add_option("--output-limit", given.OutputLimit, "MiB a program may write (64)")
      ->check(CLI::Range(0.001, 1048576.0));
  command.add_option("--uid-base", given.UidBase, "the first of the slots' user ids (70000)")
      ->check(CLI::Range(1000u, 4000000000u));
  return testsOnly;
}

ProgramLimits ChosenLimits(const ProgramLimitArguments& given) {
  ProgramLimits limits;
  limits.Stdio = given.Io == "stdio";
  // At 0 the optional stays empty, which tells the caller to derive the limit from the task's time
  // limit.
  if (given.WallLimit > 0) limits.WallLimit = given.WallLimit;
  limits.Sandbox.UidBase = given.UidBase;
  limits.Sandbox.MemoryBytes = MebibytesToBytes(given.Memory);
  // A 0 passes through as it is; SetUpSandbox later replaces it with 16 or 1.
  limits.Sandbox.Processes = given.Processes;
  limits.Sandbox.OutputBytes = MebibytesToBytes(given.OutputLimit);
  return limits;
}

std::uint64_t MebibytesToBytes(double mebibytes) {
  // The cast drops any fraction of a byte: 0.001 MiB is 1048.576, so 1048.
  return static_cast<std::uint64_t>(mebibytes * 1024.0 * 1024.0);
}

}  // namespace grader::tool
