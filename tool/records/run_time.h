// The time record of one run: the ticks the grader reads (18.2 a second) and
// the status value, from what the box measured and why it ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/stored_real.h"

namespace grader::tool {

// Why the runner ended a program, or what limit ended it.
enum class KilledBy { None, Cpu, Wall, Memory, Output, Processes };

std::string_view KilledByName(KilledBy reason);  // empty for None

// The largest tick count the grader lets pass under `limit`.
std::int32_t LargestPassingTicks(const StoredReal& limit);

// floor(cpuSeconds x 18.2), kept at or under the largest passing count when
// the time was within the limit, and above it when it was not or the run
// was ended for its time; so the grader says "time limit" exactly then.
std::int32_t RecordedTicks(double cpuSeconds, const StoredReal& limit, KilledBy reason);

// How a program ended, as its status value: 0 exited with 0; 1 exited
// otherwise or never started; 2 a signal of its own; 3 to 7 ended for CPU
// time, wall time, memory, output or processes.
struct ProgramEnd {
  bool Started = false;
  int ExitCode = -1;  // when it exited
  int Signal = 0;     // the signal that ended it, 0 when it exited
  KilledBy Reason = KilledBy::None;
};

std::int32_t StatusValue(const ProgramEnd& end);

}  // namespace grader::tool
