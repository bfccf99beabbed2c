// Why a program ended when the tool did not end it: the kernel's limits in
// the order the runner names them, and output over the limit found only
// after the end.
#include <gtest/gtest.h>

#include <csignal>

#include "tool/sandbox/box_ending.h"

namespace grader::tool {
namespace {

TEST(LimitThatEnded, NamesTheKernelsLimitOrOutputLeftOverTheLimit) {
  constexpr double CpuKill = 1.5;
  constexpr std::uint64_t Limit = 1000;
  const struct {
    const char* Name;
    SeenEnd Seen;
    KilledBy Limit;
  } cases[] = {
      {"a clean exit", {0, 0.2, 0, 1000}, KilledBy::None},
      {"a crash", {SIGSEGV, 0.2, 0, 10}, KilledBy::None},
      {"written past the limit, then exited", {0, 0.2, 0, 1001}, KilledBy::Output},
      {"written past the limit, then crashed", {SIGSEGV, 0.2, 0, 1001}, KilledBy::Output},
      {"the file size limit", {SIGXFSZ, 0.2, 0, 0}, KilledBy::Output},
      {"the processor time limit", {SIGXCPU, 0.2, 0, 0}, KilledBy::Cpu},
      {"killed over the processor time", {SIGKILL, 1.6, 0, 0}, KilledBy::Cpu},
      {"killed within the processor time", {SIGKILL, 1.5, 0, 0}, KilledBy::None},
      {"out of memory, before all else", {SIGXCPU, 2, 1, 1001}, KilledBy::Memory},
      {"the processor time before the output", {SIGXCPU, 2, 0, 1001}, KilledBy::Cpu},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(LimitThatEnded(test.Seen, CpuKill, Limit), test.Limit) << test.Name;
  }
}

}  // namespace
}  // namespace grader::tool
