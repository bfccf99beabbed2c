// Why a program ended when the tool did not end it: from what the box saw
// at its end, a limit that the kernel held, or output over the limit.
#pragma once

#include <cstdint>

#include "tool/records/run_time.h"

namespace grader::tool {

// What the box saw of a program that ended without the tool's kill.
struct SeenEnd {
  int Signal = 0;              // that ended it, 0 when it exited
  double CpuSeconds = 0;       // the program's own
  std::uint64_t OomKills = 0;  // in its cgroup
  std::uint64_t Written = 0;   // on standard output and error together
};

// The limit that ended it, if one did: the kernel's memory, processor-time
// or file-size limit, or output over the limit (a program may write past it
// and end before the tool looks; what it left in the pipes shows it over).
KilledBy LimitThatEnded(const SeenEnd& seen, double cpuKillSeconds, std::uint64_t outputLimit);

}  // namespace grader::tool
