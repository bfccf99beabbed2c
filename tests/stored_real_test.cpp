// The stored form of the time limit: a 40-bit significand rounded to nearest
// with halves away from zero, magnitudes from 2^-128 to just below 2^127.
#include <cmath>
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "files/status.h"
#include "files/stored_real.h"
#include "files/text_reader.h"
#include "files/text_writer.h"
#include "tests/support/in_process.h"

namespace grader::testing {
namespace {

long double Pow2(int exponent) {
  return std::ldexp(1.0L, exponent);
}

struct StoreCase {
  const char* Name;
  long double Value;
  long double Stored;
};

TEST(StoredReal, RoundsToFortyBitsWithHalvesAwayFromZero) {
  // Between 1 and 2 the stored values lie 2^-39 apart; 2^-40 is half a step.
  const long double step = Pow2(-39);
  const long double half = Pow2(-40);
  const long double tiny = Pow2(-63);  // the last bit of the extended form near 1
  const long double largest = (2 - step) * Pow2(126);
  const StoreCase cases[] = {
      {"zero", 0, 0},
      {"one", 1, 1},
      {"negative exact", -2.5L, -2.5L},
      {"ten", 10, 10},
      {"last stored bit", 1 + step, 1 + step},
      // 0.1 * 2^43 = 879609302220.8, a significand of 40 bits that rounds up
      {"one tenth", 0.1L, std::ldexp(879609302221.0L, -43)},
      {"half on an even significand goes up", 1 + half, 1 + step},
      {"half on an odd significand goes up", 1 + step + half, 1 + 2 * step},
      {"negative half goes down", -(1 + half), -(1 + step)},
      {"just below half", 1 + half - tiny, 1},
      {"just below half, negative", -(1 + half - tiny), -1},
      {"just above half", 1 + half + tiny, 1 + step},
      {"just above half, negative", -(1 + half + tiny), -(1 + step)},
      {"half carries into the next power", 2 - half, 2},
      {"smallest magnitude", Pow2(-128), Pow2(-128)},
      {"smallest magnitude, negative", -Pow2(-128), -Pow2(-128)},
      {"just above the smallest", Pow2(-128) * (1 + step), Pow2(-128) * (1 + step)},
      {"half the smallest", Pow2(-129), 0},
      {"1e-50", 1e-50L, 0},
      {"-1e-50", -1e-50L, 0},
      {"largest magnitude", largest, largest},
      {"largest magnitude, negative", -largest, -largest},
      {"just below half above the largest", (2 - half - tiny) * Pow2(126), largest},
  };
  for (const StoreCase& row : cases) {
    SCOPED_TRACE(row.Name);
    long double stored = -7;
    const Outcome run = RunInProcess([&] { stored = ToStoredReal(row.Value).Value; });
    EXPECT_FALSE(run.Ended);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(stored, row.Stored);
  }
}

TEST(StoredReal, TooLargeStopsWith205) {
  const std::regex stopLine("Runtime error 205 at 0003:[0-9A-F]{4}\\.\r\n");
  const struct {
    const char* Name;
    long double Value;
  } cases[] = {
      {"1e40", 1e40L},
      {"-1e40", -1e40L},
      {"2^127", Pow2(127)},
      {"-2^127", -Pow2(127)},
      {"half above the largest rounds to 2^127", (2 - Pow2(-40)) * Pow2(126)},
      {"-(half above the largest)", -(2 - Pow2(-40)) * Pow2(126)},
      {"1e4000", 1e4000L},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    bool returned = false;
    const Outcome run = RunInProcess([&] {
      ToStoredReal(row.Value);
      returned = true;
    });
    EXPECT_TRUE(run.Ended);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.ExitCode, 205);
    EXPECT_TRUE(std::regex_match(run.Console, stopLine)) << run.Console;
  }
}

// A time limit written as its exact value lands on the stored value that
// value rounds to: a midpoint of the 40-bit grid goes away from zero, and
// one extended unit below it goes down.
TEST(StoredReal, ReadLimitsLandWhereTheirExactValuesRound) {
  const struct {
    const char* Token;
    long double Stored;
  } cases[] = {
      {"1.0000000000009094947017729282379150390625", 1 + Pow2(-39)},  // 1 + 2^-40
      {"-1.0000000000009094947017729282379150390625", -(1 + Pow2(-39))},
      {"10.0000000000072759576141834259033203125", 10 + Pow2(-36)},  // 10 + 2^-37
      {"8388608.0000076293936217552982270717620849609375", Pow2(23)},
      {"0.09999999999996589394868351519107818603515625", std::ldexp(879609302221.0L, -43)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Token);
    ReaderOn on(row.Token);
    const long double read = ReadReal(on.Reader());
    ASSERT_EQ(TakeIoStatus(), 0);
    EXPECT_EQ(ToStoredReal(read).Value, row.Stored);
  }
}

TEST(StoredReal, StopLineComesAfterEarlierConsoleLines) {
  const Outcome run = RunInProcess([] {
    WriteConsoleLine("first");
    WriteText(Console(), "no line end", 0);
    ToStoredReal(1e40L);
  });
  EXPECT_EQ(run.ExitCode, 205);
  EXPECT_TRUE(std::regex_match(run.Console, std::regex("first\r\nno line endRuntime error 205 at "
                                                       "0003:[0-9A-F]{4}\\.\r\n")))
      << run.Console;
}

}  // namespace
}  // namespace grader::testing
