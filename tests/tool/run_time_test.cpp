// The ticks a run records against the grader's own passing rule, and the
// status of each way a program ends.
#include "tool/records/run_time.h"

#include <gtest/gtest.h>

#include "grading/test_preparation.h"

namespace grader::tool {
namespace {

TEST(RunTime, TheLargestPassingTicksAreTheGradersOwn) {
  // At 91 ticks to 5 seconds, or 18.2 a second, each limit is rounded down to whole ticks: 1.5 s
  // is 27.3 ticks, so 27 is the largest that passes.
  const std::pair<long double, std::int32_t> limits[] = {{5, 91}, {1.5L, 27}, {0.5L, 9}, {1, 18}};
  for (const auto& [seconds, ticks] : limits) {
    const StoredReal limit = ToStoredReal(seconds);
    EXPECT_EQ(LargestPassingTicks(limit), ticks) << static_cast<double>(seconds);
    EXPECT_TRUE(WithinTimeLimit(ticks, limit));
    // Failing one tick higher proves that the count is the largest passing one, not merely a
    // passing one.
    EXPECT_FALSE(WithinTimeLimit(ticks + 1, limit));
  }
}

TEST(RunTime, TicksPassExactlyWhenTheTimeWasWithinTheLimit) {
  const StoredReal limit = ToStoredReal(5);
  struct Case {
    double Seconds;
    KilledBy Reason;
    std::int32_t Ticks;
  };
  // Seconds become ticks by dropping the fraction, so 4.99 s is 90.818 ticks and gives 90. An
  // overrun or a wall kill whose count would still pass is raised to 92, the first failing value.
  const Case cases[] = {
      {0, KilledBy::None, 0},     {1.0, KilledBy::None, 18},     {4.99, KilledBy::None, 90},
      {5.0, KilledBy::None, 91},                              // 91.0 ticks, which pass
      {5.01, KilledBy::None, 92},                             // over the limit, yet 91 by the count
      {5.49, KilledBy::None, 99}, {0.2, KilledBy::Wall, 92},  // ended for wall time: never passes
      {5.5, KilledBy::Cpu, 100},  {0.3, KilledBy::Memory, 5},  // the measured ticks
      {0.3, KilledBy::Output, 5}, {0.3, KilledBy::Processes, 5}, {7.0, KilledBy::Memory, 127},
  };
  for (const Case& test : cases) {
    const std::int32_t ticks = RecordedTicks(test.Seconds, limit, test.Reason);
    EXPECT_EQ(ticks, test.Ticks) << test.Seconds << " s, " << KilledByName(test.Reason);
    // Judged from the unrounded seconds, so exactly 5 s is within the limit. Memory, output and
    // process kills count as over only when the seconds do.
    const bool over =
        test.Seconds > 5 || test.Reason == KilledBy::Cpu || test.Reason == KilledBy::Wall;
    EXPECT_EQ(WithinTimeLimit(ticks, limit), !over) << test.Seconds;
  }
}

TEST(RunTime, StatusValues) {
  struct Case {
    ProgramEnd End;
    std::int32_t Status;
  };
  // The kill reason outranks the other values: signal 9 gives 3, 4, 5 or 7 depending on it, and a
  // process kill gives 7 even with exit code 0.
  const Case cases[] = {
      {{true, 0, 0, KilledBy::None}, 0},       {{true, 3, 0, KilledBy::None}, 1},
      {{false, -1, 0, KilledBy::None}, 1},     {{true, -1, 11, KilledBy::None}, 2},
      {{true, -1, 9, KilledBy::Cpu}, 3},       {{true, -1, 9, KilledBy::Wall}, 4},
      {{true, -1, 9, KilledBy::Memory}, 5},    {{true, -1, 25, KilledBy::Output}, 6},
      {{true, -1, 9, KilledBy::Processes}, 7}, {{true, 0, 0, KilledBy::Processes}, 7},
  };
  for (const Case& test : cases) EXPECT_EQ(StatusValue(test.End), test.Status) << test.Status;
}

}  // namespace
}  // namespace grader::tool
