// How a program of a contest's task is run, the same wherever one runs
// (a contestant's by run, the jury's by verify): its input and answer, its
// wall limit and its box; and the command-line options that give them.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/sandbox/sandbox.h"

namespace grader::tool {

struct ProgramLimits {
  bool Stdio = false;               // the input on standard input, the answer on standard output
  std::optional<double> WallLimit;  // seconds; 4 x the time limit + 2 unless given
  SandboxOptions Sandbox;
};

// The options as given, in the units organisers write.
struct ProgramLimitArguments {
  std::string Io = "files";
  double WallLimit = 0;  // not given
  double Memory = 256;   // MiB
  int Processes = 0;     // not given
  double OutputLimit = 64;
  unsigned UidBase = 70000;
};

// Adds --io, --wall-limit, --memory, --processes, --output-limit and
// --uid-base; returns --io and --wall-limit, which only a contest's tests
// use.
std::vector<CLI::Option*> AddProgramLimitOptions(CLI::App& command, ProgramLimitArguments& given);

ProgramLimits ChosenLimits(const ProgramLimitArguments& given);

// Bytes of a size given in MiB.
std::uint64_t MebibytesToBytes(double mebibytes);

}  // namespace grader::tool
