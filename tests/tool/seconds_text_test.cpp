// Run times in seconds, ticks x 5 / 91 with two decimals, made from the
// integer ticks: the same text as the double ticks x 5.0 / 91.0 formatted
// with "{:.2f}", over the low ticks one by one, the top of the range and
// random ticks between.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tool/report/grade_file_reader.h"

namespace grader::tool {
namespace {

std::string FromDouble(std::int32_t ticks) {
  return fmt::format("{:.2f}", static_cast<double>(ticks) * 5.0 / 91.0);
}

TEST(SecondsText, EqualsTheDoubleFormattedWithTwoDecimals) {
  constexpr std::int32_t Top = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t ticks = 0; ticks <= 200'000; ++ticks) {
    ASSERT_EQ(SecondsText(ticks), FromDouble(ticks)) << ticks;
  }
  for (std::int32_t ticks = Top - 100'000; ticks < Top; ++ticks) {
    ASSERT_EQ(SecondsText(ticks), FromDouble(ticks)) << ticks;
  }
  EXPECT_EQ(SecondsText(Top), FromDouble(Top));
  std::mt19937 random(1);
  std::uniform_int_distribution<std::int32_t> any(0, Top);
  for (int i = 0; i < 1'000'000; ++i) {
    const std::int32_t ticks = any(random);
    ASSERT_EQ(SecondsText(ticks), FromDouble(ticks)) << ticks;
  }
}

TEST(SecondsText, KnownTimesAndNoTime) {
  EXPECT_EQ(SecondsText(0), "0.00");
  EXPECT_EQ(SecondsText(1), "0.05");  // 0.0549...
  EXPECT_EQ(SecondsText(9), "0.49");  // 0.4945...
  EXPECT_EQ(SecondsText(91), "5.00");
  EXPECT_EQ(SecondsText(182), "10.00");
  EXPECT_EQ(SecondsText(-1), "");
  EXPECT_EQ(SecondsText(std::numeric_limits<std::int32_t>::min()), "");
}

}  // namespace
}  // namespace grader::tool
