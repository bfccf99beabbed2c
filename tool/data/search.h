// The independent search: does an accepted mouse path exist on a test's
// graph, on the grader's rules and its own matrices? The mouse may step to
// any vertex 1..N at its mouse time (10000 where no edge was given), must
// arrive at every vertex strictly before the cat (the cat's shortest time
// from its start), and must end at a hole. Times may be negative, and a walk
// may go round a cycle as often as it likes.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "checker/test_graph.h"

namespace grader::tool {

// A mouse path: Lead, then Loop walked Repeats more times, then Tail. Loop
// is empty unless the path needs a cycle of negative mouse time to get its
// arrival times low enough.
struct MousePath {
  std::vector<std::int32_t> Lead;  // begins at the mouse's start
  std::vector<std::int32_t> Loop;
  std::int64_t Repeats = 0;
  std::vector<std::int32_t> Tail;  // ends at a hole (or is empty when Lead or Loop does)
};

struct SearchResult {
  bool Exists = false;
  MousePath Path;  // a path the grader accepts, when one exists
};

// Decides on a graph whose cat times have been through the distance step,
// with the vertex count in 1..100 and both starts in 1..N.
SearchResult FindMousePath(const TestGraph& graph);

// The number of vertices of the whole path.
std::int64_t PathLength(const MousePath& path);

// The path's vertices one by one, at most `limit` of them.
std::vector<std::int32_t> ExpandPath(const MousePath& path, std::int64_t limit);

// The path as a contestant writes it: vertices separated by one blank.
void WritePath(std::ostream& out, const MousePath& path);

// The path for a message: "2 3 4", or "2 3 (4 5 6) x 40 7" with the loop's
// repeats, the vertices beyond the first few dozen left out.
std::string DescribePath(const MousePath& path);

// True when the walk `path` (the start vertex first) is accepted on the
// search's own reading of the rules.
bool AcceptsPath(const TestGraph& graph, std::span<const std::int32_t> path);

}  // namespace grader::tool
