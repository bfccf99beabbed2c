// Checked stores, indexes and 16-bit sums: the edges that pass and the first
// values beyond them, which stop the run.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "files/checked.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

// Name labels the failing row in the test's trace; Step is the single call that has to stop.
struct StopCase {
  const char* Name;
  std::function<void()> Step;
};

void ExpectStops(const StopCase& row, int number) {
  SCOPED_TRACE(row.Name);
  // Set only if the step comes back, which tells a real stop from a call that let the bad value
  // through.
  bool returned = false;
  const Outcome run = RunInProcess([&] {
    row.Step();
    returned = true;
  });
  EXPECT_TRUE(run.Ended);
  EXPECT_FALSE(returned);
  EXPECT_EQ(run.ExitCode, number);
  EXPECT_TRUE(IsStopLine(run.Console, number, "0000")) << run.Console;
}

TEST(Checked, NarrowPassesTheWholeRange) {
  EXPECT_EQ(CheckedNarrow<std::int16_t>(-32768), -32768);
  EXPECT_EQ(CheckedNarrow<std::int16_t>(32767), 32767);
  EXPECT_EQ(CheckedNarrow<std::int16_t>(0), 0);
  EXPECT_EQ(CheckedNarrow<std::int32_t>(INT32_MIN), INT32_MIN);
  // CheckRange takes the value first, then the inclusive bounds, and hands the value back.
  EXPECT_EQ(CheckRange(20, 1, 20), 20);
  EXPECT_EQ(CheckRange(1, 1, 20), 1);
}

TEST(Checked, NarrowBeyondTheRangeStopsWith201) {
  // Each value lies one beyond an edge. 2^31 is built from a 64-bit 1 because it does not fit the
  // 32-bit type under test.
  const StopCase cases[] = {
      {"-32769", [] { CheckedNarrow<std::int16_t>(-32769); }},
      {"32768", [] { CheckedNarrow<std::int16_t>(32768); }},
      {"2^31 into 32 bits", [] { CheckedNarrow<std::int32_t>(std::int64_t{1} << 31); }},
      {"below a range", [] { CheckRange(0, 1, 20); }},
      {"above a range", [] { CheckRange(21, 1, 20); }},
  };
  for (const StopCase& row : cases) ExpectStops(row, 201);
}

TEST(Checked, LargestSixteenBitSumsPass) {
  EXPECT_EQ(CheckedSum16(32767, 0), 32767);
  EXPECT_EQ(CheckedSum16(16384, 16383), 32767);
  EXPECT_EQ(CheckedSum16(-32768, 0), -32768);
  // Both limits are reachable by a real sum, not only by adding 0: -16384 - 16384 = -32768 and
  // 16384 + 16383 = 32767.
  EXPECT_EQ(CheckedSum16(-16384, -16384), -32768);
  EXPECT_EQ(CheckedSum16(32767, -32768), -1);
  EXPECT_EQ(CheckedSum16(10000, 10000), 20000);
}

TEST(Checked, SixteenBitOverflowStopsWith215) {
  // The operands fit 16 bits and only their sum does not: 10000 + 30000 = 40000. That is why these
  // expect 215, the overflow stop, and not the range stop 201.
  const StopCase cases[] = {
      {"32767 + 1", [] { CheckedSum16(32767, 1); }},
      {"16384 + 16384", [] { CheckedSum16(16384, 16384); }},
      {"-32768 + -1", [] { CheckedSum16(-32768, -1); }},
      {"-16384 + -16385", [] { CheckedSum16(-16384, -16385); }},
      {"10000 + 30000", [] { CheckedSum16(10000, 30000); }},
  };
  for (const StopCase& row : cases) ExpectStops(row, 215);
}

TEST(Checked, TablesAndListsHoldIndexesOneToSize) {
  // The four corners get different values, so a mix-up of row and column or an offset off by one
  // would overwrite or misread one of them.
  CheckedTable<int, 5, 20> table;
  table.At(1, 1) = 11;
  table.At(5, 20) = 520;
  table.At(1, 20) = 120;
  table.At(5, 1) = 51;
  EXPECT_EQ(table.At(1, 1), 11);
  EXPECT_EQ(table.At(5, 20), 520);
  EXPECT_EQ(table.At(1, 20), 120);
  EXPECT_EQ(table.At(5, 1), 51);
  // The row number counts from 1, but the row handed back is indexed from 0, so [19] is column 20.
  EXPECT_EQ(table.Row(5)[19], 520);
  const auto& constTable = table;
  EXPECT_EQ(constTable.At(5, 1), 51);

  CheckedList<int, 20> list;
  list.At(1) = 1;
  list.At(20) = 20;
  EXPECT_EQ(list.At(1), 1);
  EXPECT_EQ(list.At(20), 20);
  // Element 2 was never assigned: a new list starts out zeroed.
  EXPECT_EQ(list.At(2), 0);
}

TEST(Checked, IndexesZeroAndSizePlusOneStopWith201) {
  // Static, so the lambdas below can use them without a capture.
  static CheckedTable<int, 5, 20> table;
  static CheckedList<int, 20> list;
  // Row and column are checked separately, through the const and non-const access alike. The last
  // case shows that an index far below the range stops the same way as one just outside it.
  const StopCase cases[] = {
      {"table row 0", [] { table.At(0, 1); }},
      {"table row 6", [] { table.At(6, 1); }},
      {"table column 0", [] { table.At(1, 0); }},
      {"table column 21", [] { table.At(5, 21); }},
      {"const table row 6", [] { std::as_const(table).At(6, 20); }},
      {"whole row 0", [] { table.Row(0); }},
      {"whole row 6", [] { table.Row(6); }},
      {"list 0", [] { list.At(0); }},
      {"list 21", [] { list.At(21); }},
      {"const list 21", [] { std::as_const(list).At(21); }},
      {"list far below", [] { list.At(-32768); }},
  };
  for (const StopCase& row : cases) ExpectStops(row, 201);
}

}  // namespace
}  // namespace grader::testing
