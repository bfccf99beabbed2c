/*
 * Picks one limit from the evidence of an ending, tested in order: memory, processor time, output;
 * an out-of-memory kill wins even over SIGXCPU.
 */
#include "tool/sandbox/box_ending.h"

#include <csignal>

namespace grader::tool {

KilledBy LimitThatEnded(const SeenEnd& seen, double cpuKillSeconds, std::uint64_t outputLimit) {
  if (seen.OomKills > 0) return KilledBy::Memory;
  if (seen.Signal == SIGXCPU) return KilledBy::Cpu;
  if (seen.Signal == SIGKILL && seen.CpuSeconds > cpuKillSeconds) return KilledBy::Cpu;
  if (seen.Signal == SIGXFSZ || seen.Written > outputLimit) return KilledBy::Output;
  return KilledBy::None;
}

}  // namespace grader::tool
