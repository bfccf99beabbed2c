// The test's graph and the cat's shortest travel times.
#pragma once

#include <cstdint>

#include "files/checked.h"
#include "files/text_file.h"

namespace grader {

// The time of a vertex pair that no edge names, and the threshold of a hole.
constexpr std::int16_t NoEdgeTime = 10000;
constexpr std::int64_t MaxVertices = 100;

// [from][to], both 1..100 whatever the vertex count.
using TimeMatrix = CheckedTable<std::int16_t, MaxVertices, MaxVertices>;

struct TestGraph {
  std::int32_t VertexCount = 0;
  std::int32_t EdgeCount = 0;
  std::int32_t CatStart = 0;
  std::int32_t MouseStart = 0;
  TimeMatrix CatTime;  // the cat's edge times; its shortest times after ComputeCatDistances
  TimeMatrix MouseTime;
};

// Reads the graph from the test input in checked mode. Every cell of the
// N x N block starts at NoEdgeTime and every other cell at 0; each edge group
// then sets one cell of each matrix. A bad number, an index outside 1..100 or a time outside the
// 16-bit range ends the run with a stop.
TestGraph ReadTestGraph(TextReader& input);

// Floyd-Warshall in place over CatTime within 1..N, k outermost, then i, then
// j; a sum outside the 16-bit range ends the run with stop 215. Steps whose
// diagonal cell is not negative run in a vector form, eight cells at once,
// that leaves the same cells and stops at the same place as
// ComputeCatDistancesPlain.
void ComputeCatDistances(TestGraph& graph);

// The cat's times that the judge reads, the cat's start's row and the hole
// test, exactly as ComputeCatDistances leaves them for the judge: where that
// is provably so, the start's row alone by a single-source search, the other
// rows left as read; everywhere else ComputeCatDistances itself.
void ComputeCatTimes(TestGraph& graph);

// The same loop in its plain form, every cell read and checked one by one:
// the reference that ComputeCatDistances must equal, for tests and benchmarks.
void ComputeCatDistancesPlain(TestGraph& graph);

}  // namespace grader
