/*
 * Turns a measured run into the two numbers of its time record. RecordedTicks fits the tick count
 * to the verdict with the bound from LargestPassingTicks, while StatusValue puts the runner's
 * reason ahead of any signal or exit code.
 */
#include "tool/records/run_time.h"

#include <cmath>

#include "grading/test_preparation.h"

namespace grader::tool {

std::string_view KilledByName(KilledBy reason) {
  switch (reason) {
    case KilledBy::None:
      return "";
    case KilledBy::Cpu:
      return "cpu";
    case KilledBy::Wall:
      return "wall";
    case KilledBy::Memory:
      return "memory";
    case KilledBy::Output:
      return "output";
    case KilledBy::Processes:
      return "processes";
  }
  return "";
}

std::int32_t LargestPassingTicks(const StoredReal& limit) {
  constexpr double TicksPerSecond = 18.2;
  // A few ticks above the nearest count, then down to the last that passes.
  auto ticks =
      static_cast<std::int64_t>(std::floor(static_cast<double>(limit.Value) * TicksPerSecond)) + 3;
  // The cap leaves room for the largest + 1 in RecordedTicks. The loop below ends at -1 when not
  // even 0 ticks pass.
  if (ticks > INT32_MAX - 1) ticks = INT32_MAX - 1;
  while (ticks >= 0 && !WithinTimeLimit(ticks, limit)) --ticks;
  return static_cast<std::int32_t>(ticks);
}

std::int32_t RecordedTicks(double cpuSeconds, const StoredReal& limit, KilledBy reason) {
  const std::int32_t largest = LargestPassingTicks(limit);
  const double counted = std::floor(std::max(cpuSeconds, 0.0) * 18.2);
  const auto ticks =
      static_cast<std::int32_t>(std::min(counted, static_cast<double>(INT32_MAX - 1)));
  const bool over = cpuSeconds > static_cast<double>(limit.Value) || reason == KilledBy::Cpu ||
                    reason == KilledBy::Wall;
  // With a largest passing count of 18 under a limit of 1 s, a run of 1.04 s counts floor(18.928)
  // = 18 ticks, which would pass, so 19 is recorded.
  if (over) return std::max(ticks, largest + 1);
  return std::min(ticks, std::max(largest, 0));
}

std::int32_t StatusValue(const ProgramEnd& end) {
  switch (end.Reason) {
    case KilledBy::Cpu:
      return 3;
    case KilledBy::Wall:
      return 4;
    case KilledBy::Memory:
      return 5;
    case KilledBy::Output:
      return 6;
    case KilledBy::Processes:
      return 7;
    case KilledBy::None:
      break;
  }
  if (!end.Started) return 1;
  if (end.Signal != 0) return 2;
  return end.ExitCode == 0 ? 0 : 1;
}

}  // namespace grader::tool
