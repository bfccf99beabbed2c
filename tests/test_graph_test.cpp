// Reading the test's graph and the cat's shortest times, in-process: the
// stored cells, and the stops that bad test data ends the run with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checker/test_graph.h"
#include "files/status.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

constexpr std::int16_t No = 10000;  // a pair that no edge names

// Reads the graph from `bytes` and computes the cat's times, catching a stop.
Outcome ReadAndCompute(std::string_view bytes, TestGraph& graph) {
  ReaderOn input(bytes);
  Outcome outcome = RunInProcess([&] {
    graph = ReadTestGraph(input.Reader());
    ComputeCatDistances(graph);
  });
  TakeIoStatus();  // a stop may leave its status pending
  return outcome;
}

// The console of a stop: its number and the checker's subsystem are fixed,
// the place within it is the implementation's.
void ExpectStopLine(const std::string& console, std::string_view number) {
  const std::string head = "Runtime error " + std::string(number) + " at 0002:";
  ASSERT_EQ(console.size(), head.size() + 7) << console;
  EXPECT_EQ(console.substr(0, head.size()), head);
  for (char digit : console.substr(head.size(), 4)) {
    EXPECT_TRUE((digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F')) << console;
  }
  EXPECT_EQ(console.substr(head.size() + 4), ".\r\n");
}

TEST(CatDistances, WorkedExampleGivesExactCells) {
  TestGraph graph;
  const Outcome outcome =
      ReadAndCompute(CrLf({"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"}), graph);
  ASSERT_FALSE(outcome.Ended) << outcome.Console;
  EXPECT_EQ(outcome.Console, "");
  EXPECT_EQ(graph.VertexCount, 4);
  EXPECT_EQ(graph.EdgeCount, 4);
  EXPECT_EQ(graph.CatStart, 1);
  EXPECT_EQ(graph.MouseStart, 2);

  // [from][to]; 1 -> 4 goes through 3, and 2 -> 4 through 3 replaces the 9.
  const std::int16_t cat[4][4] = {
      {No, No, 4, 7},
      {No, No, 3, 6},
      {No, No, No, 3},
      {No, No, No, No},
  };
  const std::int16_t mouse[4][4] = {
      {No, No, 4, No},
      {No, No, 2, 9},
      {No, No, No, 2},
      {No, No, No, No},
  };
  for (int from = 1; from <= 4; ++from) {
    for (int to = 1; to <= 4; ++to) {
      SCOPED_TRACE(::testing::Message() << "[" << from << ", " << to << "]");
      EXPECT_EQ(graph.CatTime.At(from, to), cat[from - 1][to - 1]);
      EXPECT_EQ(graph.MouseTime.At(from, to), mouse[from - 1][to - 1]);
    }
  }
}

struct Cell {
  std::int16_t From;
  std::int16_t To;
  std::int16_t Value;
};

struct GraphCase {
  const char* Name;
  std::string Input;
  int Stop;  // 0: no stop, the cells hold
  std::vector<Cell> Cat;
  std::vector<Cell> Mouse;
};

TEST(CatDistances, StopsAndStoredCells) {
  const std::vector<GraphCase> cases = {
      {"vertex count 100 sets the whole matrices",
       CrLf({"100 0", "1 2"}),
       0,
       {{1, 1, No}, {1, 100, No}, {100, 1, No}, {100, 100, No}},
       {{1, 1, No}, {100, 100, No}}},
      {"vertex count 101 stops", CrLf({"101 0", "1 2"}), 201, {}, {}},
      {"vertex count 101 stops before an edge is read",
       CrLf({"101 1", "1 2", "1 2 x 4"}),
       201,
       {},
       {}},
      {"the largest vertex count stops", CrLf({"2147483647 0", "1 2"}), 201, {}, {}},
      // The start line is read before the matrices are set.
      {"a bad start vertex stops before the vertex count does",
       CrLf({"101 0", "1 x"}),
       106,
       {},
       {}},
      // No block: not even the diagonal is set.
      {"vertex count 0 sets no cell",
       CrLf({"0 0", "1 2"}),
       0,
       {{1, 1, 0}, {100, 100, 0}},
       {{1, 1, 0}}},
      {"a negative vertex count sets no cell",
       CrLf({"-3 0", "1 2"}),
       0,
       {{1, 1, 0}, {3, 3, 0}},
       {{1, 1, 0}}},
      // Outside the N x N block every cell holds 0, in both matrices.
      {"cells outside the block hold 0",
       CrLf({"3 0", "1 2"}),
       0,
       {{3, 3, No}, {1, 4, 0}, {4, 1, 0}, {3, 100, 0}, {100, 3, 0}, {100, 100, 0}},
       {{3, 3, No}, {3, 4, 0}, {4, 3, 0}, {100, 100, 0}}},
      {"vertex count 1 sets one cell",
       CrLf({"1 0", "1 1"}),
       0,
       {{1, 1, No}, {1, 2, 0}, {2, 1, 0}},
       {{1, 1, No}, {1, 2, 0}, {2, 1, 0}}},
      {"endpoint 0 stops", CrLf({"2 1", "1 2", "0 1 5 5"}), 201, {}, {}},
      {"endpoint 101 stops", CrLf({"2 1", "1 2", "1 101 5 5"}), 201, {}, {}},
      {"cat time 32768 stops", CrLf({"2 1", "1 2", "1 2 32768 5"}), 201, {}, {}},
      {"mouse time -32769 stops", CrLf({"2 1", "1 2", "1 2 5 -32769"}), 201, {}, {}},
      // Outside the 1 x 1 block, so that no sum of the distances can overflow.
      {"times 32767 and -32768 are stored",
       CrLf({"1 2", "1 1", "1 2 32767 -32768", "2 1 -32768 32767"}),
       0,
       {{1, 2, 32767}, {2, 1, -32768}, {1, 1, No}},
       {{1, 2, -32768}, {2, 1, 32767}}},
      {"a missing edge group reads as vertex 0", CrLf({"2 2", "1 2", "1 2 3 4"}), 201, {}, {}},
      {"a bad number stops with its status", CrLf({"2 1", "1 2", "1 2 3.5 4"}), 106, {}, {}},
      // SkipLine passes over every lone LF: the first edge group reads as zeros.
      {"LF-only line ends", "4 4\n1 2\n1 3 4 4\n2 3 3 2\n3 4 3 2\n2 4 9 9\n", 201, {}, {}},
      {"a group over two lines, the rest of its last line dropped",
       CrLf({"2 1", "1 2", "1 2", "5 6 7 8"}),
       0,
       {{1, 2, 5}, {2, 1, No}},
       {{1, 2, 6}, {2, 1, No}}},
      {"a later group overwrites an earlier one, even with larger times",
       CrLf({"2 2", "1 2", "1 2 3 4", "1 2 7 8"}),
       0,
       {{1, 2, 7}},
       {{1, 2, 8}}},
      // Vertex 3 lies outside the 2 x 2 block: stored, but no way through it.
      {"an endpoint above the vertex count is stored and ignored",
       CrLf({"2 2", "1 2", "1 3 1 1", "3 2 1 1"}),
       0,
       {{1, 2, No}, {1, 3, 1}, {3, 2, 1}},
       {{1, 2, No}, {1, 3, 1}, {3, 2, 1}}},
      {"a cat time above 10000 with no faster way keeps its value",
       CrLf({"2 1", "1 2", "1 2 15000 0"}),
       0,
       {{1, 1, No}, {1, 2, 15000}, {2, 1, No}, {2, 2, No}},
       {{1, 2, 0}}},
      // 10000 is an ordinary time: a way over unnamed pairs can be shorter.
      {"an unnamed pair costs 10000 like any time",
       CrLf({"3 1", "1 2", "1 2 -5000 0"}),
       0,
       {{1, 1, 5000},
        {1, 2, -5000},
        {1, 3, 5000},
        {2, 1, No},
        {2, 2, 5000},
        {2, 3, No},
        {3, 1, No},
        {3, 2, 5000},
        {3, 3, No}},
       {}},
      // With a negative cycle only the fixed loop order, in place, gives these.
      {"the loop order holds for a negative cycle",
       CrLf({"2 2", "1 2", "1 2 -1 0", "2 1 -1 0"}),
       0,
       {{1, 1, -2}, {1, 2, -3}, {2, 1, -3}, {2, 2, -4}},
       {}},
      // Each sum is checked where it is made: with these a wrapped sum would
      // end the distances normally, with no stop later on.
      {"a sum above 32767 stops", CrLf({"2 1", "1 2", "1 1 25000 0"}), 215, {}, {}},
      {"a sum below -32768 stops",
       CrLf({"2 2", "1 2", "1 2 -20000 0", "2 1 -16400 0"}),
       215,
       {},
       {}},
      {"a sum below -32768 on a negative diagonal stops",
       CrLf({"1 1", "1 1", "1 1 -20000 0"}),
       215,
       {},
       {}},
  };
  for (const GraphCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TestGraph graph;
    const Outcome outcome = ReadAndCompute(row.Input, graph);
    if (row.Stop != 0) {
      EXPECT_TRUE(outcome.Ended);
      EXPECT_EQ(outcome.ExitCode, row.Stop);
      ExpectStopLine(outcome.Console, std::to_string(row.Stop));
      continue;
    }
    ASSERT_FALSE(outcome.Ended) << outcome.Console;
    EXPECT_EQ(outcome.Console, "");
    for (const Cell& cell : row.Cat) {
      EXPECT_EQ(graph.CatTime.At(cell.From, cell.To), cell.Value)
          << "cat [" << cell.From << ", " << cell.To << "]";
    }
    for (const Cell& cell : row.Mouse) {
      EXPECT_EQ(graph.MouseTime.At(cell.From, cell.To), cell.Value)
          << "mouse [" << cell.From << ", " << cell.To << "]";
    }
  }
}

}  // namespace
}  // namespace grader::testing
