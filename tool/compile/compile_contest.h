// gradkit compile: every chosen contestant's source of each task compiled
// in its own box, the program placed as the contestant's <task>.exe, and a
// compilation record of how it was made.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tool/compile/languages.h"
#include "tool/contest/contest_options.h"

namespace grader::tool {

struct CompileOptions : ContestWork {
  std::vector<Language> Languages;
  unsigned UidBase = 70000;
  double CpuSeconds = 10;
  double WallSeconds = 30;
  std::uint64_t MemoryBytes = 1ull << 30;
  int Processes = 32;
  std::uint64_t OutputBytes = 64ull << 20;
  std::uint64_t SpaceBytes = 256ull << 20;
};

// The exit codes of compile: every source compiled (or found wanting and
// recorded); some could not be compiled for the tool's own reason or were
// refused; nothing could be.
constexpr int ExitCompiled = 0;
constexpr int ExitSomeNotCompiled = 1;
constexpr int ExitNothingCompiled = 2;

int CompileContest(const CompileOptions& options, std::ostream& out, std::ostream& err);

// The language table, the versions found on this machine with it.
void ListLanguages(const std::vector<Language>& languages, std::ostream& out);

}  // namespace grader::tool
