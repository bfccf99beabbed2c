// The fast form of the cat's distances against the plain checked loop: on
// random tables, negative times and overflowing sums included, both must
// leave every cell alike and end the run alike, with the same stop line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "checker/test_graph.h"
#include "tests/support/in_process.h"

namespace grader::testing {
namespace {

// Where the random cells come from: a cell is NoEdgeTime with probability
// `NoEdgeShare`, otherwise uniform in Low..High. When `NegativeDiagonal` is
// set, about half the diagonal cells are made negative, so that the fast form
// meets steps it must leave to the plain loop.
struct Case {
  const char* Name;
  std::int32_t MinVertices;
  std::int32_t MaxVertices;
  int Low;
  int High;
  double NoEdgeShare;
  bool NegativeDiagonal;
  int Trials;
  // Which runs the plain loop ends with a stop: the table proves that its
  // cases reach the stop (or never do) rather than only hoping so.
  enum { Never, Sometimes, Always } Stops;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

constexpr Case Cases[] = {
    {"times within 0..10000", 1, 100, 0, 10000, 0.5, false, 40, Case::Never},
    {"dense small times, full size", 100, 100, 1, 50, 0.0, false, 4, Case::Never},
    {"some negative times", 2, 40, -40, 300, 0.6, false, 60, Case::Sometimes},
    {"negative diagonal cells", 2, 40, 0, 3000, 0.3, true, 60, Case::Sometimes},
    {"times near the top of the range", 2, 12, 6000, 20000, 0.5, false, 40, Case::Sometimes},
    {"the whole 16-bit range", 1, 30, -32768, 32767, 0.0, false, 40, Case::Sometimes},
    {"no vertices, or a negative count", -3, 0, -32768, 32767, 0.0, false, 4, Case::Never},
    {"101 vertices: an index stop", 101, 101, 0, 10000, 0.0, false, 2, Case::Always},
};

// Every cell of both tables is random, also those outside the N x N block,
// so that a cell written outside the block shows.
TestGraph RandomGraph(const Case& c, std::mt19937& random) {
  TestGraph graph;
  graph.VertexCount =
      std::uniform_int_distribution<std::int32_t>(c.MinVertices, c.MaxVertices)(random);
  std::uniform_int_distribution<int> time(c.Low, c.High);
  std::uniform_int_distribution<int> negative(-500, -1);
  std::bernoulli_distribution noEdge(c.NoEdgeShare);
  std::bernoulli_distribution half(0.5);
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    for (std::int64_t to = 1; to <= MaxVertices; ++to) {
      int cell = noEdge(random) ? NoEdgeTime : time(random);
      if (c.NegativeDiagonal && from == to && half(random)) cell = negative(random);
      graph.CatTime.At(from, to) = static_cast<std::int16_t>(cell);
      graph.MouseTime.At(from, to) = static_cast<std::int16_t>(time(random));
    }
  }
  return graph;
}

void ExpectSameCells(const TimeMatrix& fast, const TimeMatrix& plain, const char* table) {
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    for (std::int64_t to = 1; to <= MaxVertices; ++to) {
      ASSERT_EQ(fast.At(from, to), plain.At(from, to))
          << table << " [" << from << ", " << to << "]";
    }
  }
}

class DistanceKernel : public ::testing::TestWithParam<Case> {};

TEST_P(DistanceKernel, FastFormEqualsPlainLoop) {
  const Case& c = GetParam();
  int stops = 0;
  for (int trial = 0; trial < c.Trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::mt19937 random(static_cast<std::uint32_t>(trial));
    const TestGraph start = RandomGraph(c, random);
    TestGraph plain = start;
    TestGraph fast = start;
    const Outcome plainOutcome = RunInProcess([&] { ComputeCatDistancesPlain(plain); });
    const Outcome fastOutcome = RunInProcess([&] { ComputeCatDistances(fast); });

    ASSERT_EQ(fastOutcome.Ended, plainOutcome.Ended);
    EXPECT_EQ(fastOutcome.ExitCode, plainOutcome.ExitCode);
    EXPECT_EQ(fastOutcome.Console, plainOutcome.Console);  // the same stop, at the same place
    ExpectSameCells(fast.CatTime, plain.CatTime, "CatTime");
    ExpectSameCells(fast.MouseTime, start.MouseTime, "MouseTime");
    if (plainOutcome.Ended) {
      ++stops;
      const int expected = c.MaxVertices > MaxVertices ? StopOutOfRange : StopOverflow;
      EXPECT_EQ(plainOutcome.ExitCode, expected);
      EXPECT_EQ(plainOutcome.Console.rfind("Runtime error " + std::to_string(expected), 0), 0u)
          << plainOutcome.Console;
    }
  }
  switch (c.Stops) {
    case Case::Never:
      EXPECT_EQ(stops, 0);
      break;
    case Case::Sometimes:
      EXPECT_GT(stops, 0);
      EXPECT_LT(stops, c.Trials);
      break;
    case Case::Always:
      EXPECT_EQ(stops, c.Trials);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(RandomTables, DistanceKernel, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* c = info.param.Name; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Sums at the edges of the 16-bit range in a step whose diagonal is 0: with
// [1, 1] = 0, [1, 2] = a and [2, 1] = b, step 1 sums b + a at [2, 2]. One
// beyond the range stops there; the plain loop decides, the fast form must
// follow it whatever happens in the later step.
TEST(DistanceKernelStop, SumsAtTheEdgesOfTheRange) {
  const struct {
    std::int16_t A;
    std::int16_t B;
  } sums[] = {
      {16384, 16383},   {16384, 16384}, {32767, 0},   {32767, 1},  {-16384, -16384},
      {-16384, -16385}, {-32768, 0},    {-32768, -1}, {0, -32768}, {1, 32767},
  };
  for (const auto& sum : sums) {
    SCOPED_TRACE(std::to_string(sum.A) + " + " + std::to_string(sum.B));
    TestGraph fast;
    fast.VertexCount = 2;
    fast.CatTime.At(1, 1) = 0;
    fast.CatTime.At(1, 2) = sum.A;
    fast.CatTime.At(2, 1) = sum.B;
    fast.CatTime.At(2, 2) = NoEdgeTime;
    TestGraph plain = fast;
    const Outcome plainOutcome = RunInProcess([&] { ComputeCatDistancesPlain(plain); });
    const Outcome fastOutcome = RunInProcess([&] { ComputeCatDistances(fast); });
    const int trueSum = sum.A + sum.B;
    if (trueSum > 32767 || trueSum < -32768) {
      EXPECT_TRUE(plainOutcome.Ended);
      EXPECT_EQ(plainOutcome.ExitCode, StopOverflow);
    }
    EXPECT_EQ(fastOutcome.Ended, plainOutcome.Ended);
    EXPECT_EQ(fastOutcome.ExitCode, plainOutcome.ExitCode);
    EXPECT_EQ(fastOutcome.Console, plainOutcome.Console);
    ExpectSameCells(fast.CatTime, plain.CatTime, "CatTime");
  }
}

// A stop in a row after the first of a step whose diagonal is not negative:
// the rows before it are relaxed, and the stopping row only up to its
// overflowing cell. Step 1 relaxes row 2 through vertex 1; row 3 then sums
// 30000 + 5000 at [3, 2] and stops there, its cell [3, 1] unchanged.
TEST(DistanceKernelStop, StopInALaterRowLeavesTheEarlierRowsRelaxed) {
  TestGraph graph;
  graph.VertexCount = 3;
  const std::int16_t cells[3][3] = {
      {0, 5000, 100},
      {10, NoEdgeTime, NoEdgeTime},
      {30000, 0, 0},
  };
  for (std::int64_t from = 1; from <= 3; ++from) {
    for (std::int64_t to = 1; to <= 3; ++to) graph.CatTime.At(from, to) = cells[from - 1][to - 1];
  }
  TestGraph plain = graph;
  const Outcome fastOutcome = RunInProcess([&] { ComputeCatDistances(graph); });
  const Outcome plainOutcome = RunInProcess([&] { ComputeCatDistancesPlain(plain); });
  ASSERT_TRUE(fastOutcome.Ended);
  EXPECT_EQ(fastOutcome.ExitCode, StopOverflow);
  EXPECT_EQ(fastOutcome.Console, plainOutcome.Console);
  // Row 2 through vertex 1: [2, 2] = 10 + 5000, [2, 3] = 10 + 100.
  EXPECT_EQ(graph.CatTime.At(2, 2), 5010);
  EXPECT_EQ(graph.CatTime.At(2, 3), 110);
  // Row 3: [3, 1] = min(30000, 30000 + 0) stays, then [3, 2] overflows.
  EXPECT_EQ(graph.CatTime.At(3, 1), 30000);
  EXPECT_EQ(graph.CatTime.At(3, 2), 0);
  ExpectSameCells(graph.CatTime, plain.CatTime, "CatTime");
}

}  // namespace
}  // namespace grader::testing
