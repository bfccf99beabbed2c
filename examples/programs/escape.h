// The cat-and-mouse task solved from scratch, as a contestant would: the
// test's graph, the cat's shortest times and the mouse's earliest safe way
// to a hole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace example {

// The time of a vertex pair that no edge names, and the threshold of a hole.
constexpr long NoEdgeTime = 10000;

// The graph of one test; both tables are [from][to] over 1..N (row and
// column 0 unused), NoEdgeTime where no edge is given.
struct Graph {
  int VertexCount = 0;
  int CatStart = 0;
  int MouseStart = 0;
  std::vector<std::vector<long>> Cat;
  std::vector<std::vector<long>> Mouse;
};

// The graph of a test input; nothing when the text is not one (a bad
// number, N outside 1..100, a vertex outside 1..N). A later edge between the
// same vertices replaces an earlier one.
std::optional<Graph> ReadGraph(std::string_view input);

// The answer line with its CR LF: the mouse's start and every vertex of its
// way to the hole it reaches first, or "0" when the cat cuts off every way.
std::string AnswerLine(const Graph& graph);

}  // namespace example
