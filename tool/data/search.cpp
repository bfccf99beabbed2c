#include "tool/data/search.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>

#include "checker/answer.h"

namespace grader::tool {
namespace {

constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t ShownVertices = 30;

// The figures the search works on, taken once from the grader's matrices.
struct Game {
  std::int32_t Vertices = 0;
  std::int32_t Start = 0;
  const TimeMatrix* Mouse = nullptr;
  std::array<std::int64_t, MaxVertices + 1> CatArrival{};  // the cat's time to each vertex
  std::array<bool, MaxVertices + 1> Hole{};
};

Game GameOf(const TestGraph& graph) {
  Game game;
  game.Vertices = graph.VertexCount;
  game.Start = graph.MouseStart;
  game.Mouse = &graph.MouseTime;
  for (std::int32_t v = 1; v <= graph.VertexCount; ++v) {
    game.CatArrival.at(static_cast<std::size_t>(v)) = graph.CatTime.At(graph.CatStart, v);
    game.Hole.at(static_cast<std::size_t>(v)) = IsHole(graph, v);
  }
  return game;
}

std::size_t Index(std::int32_t vertex) {
  return static_cast<std::size_t>(vertex);
}

bool AllMouseTimesNonNegative(const Game& game) {
  for (std::int32_t u = 1; u <= game.Vertices; ++u) {
    const auto& row = game.Mouse->Row(u);
    if (std::any_of(row.begin(), row.begin() + game.Vertices,
                    [](std::int16_t time) { return time < 0; })) {
      return false;
    }
  }
  return true;
}

// The path to the first hole reached, back along the steps that set the
// times; none when those steps go round, which settled times never do.
std::optional<SearchResult> FromParents(const Game& game, const std::vector<std::int64_t>& arrival,
                                        const std::vector<std::int32_t>& parent) {
  const auto n = static_cast<std::size_t>(game.Vertices);
  for (std::int32_t hole = 1; hole <= game.Vertices; ++hole) {
    if (!game.Hole[Index(hole)] || arrival[Index(hole)] == Unreached) continue;
    SearchResult result{true, {}};
    for (std::int32_t v = hole; v != game.Start; v = parent[Index(v)]) {
      result.Path.Lead.push_back(v);
      if (result.Path.Lead.size() > n) return std::nullopt;  // steps that go round
    }
    result.Path.Lead.push_back(game.Start);
    std::reverse(result.Path.Lead.begin(), result.Path.Lead.end());
    return result;
  }
  return SearchResult{};
}

// The least arrival times when no mouse time is negative: the cheapest walk
// to a vertex is then found in order of arrival, and an arrival that the cat
// forbids is never a way on.
SearchResult SearchNonNegative(const Game& game) {
  const auto n = static_cast<std::size_t>(game.Vertices);
  std::vector<std::int64_t> arrival(n + 1, Unreached);
  std::vector<std::int32_t> parent(n + 1, 0);
  std::vector<bool> settled(n + 1, false);
  arrival[Index(game.Start)] = 0;
  for (std::size_t round = 0; round < n; ++round) {
    std::int32_t next = 0;
    for (std::int32_t v = 1; v <= game.Vertices; ++v) {
      if (!settled[Index(v)] && arrival[Index(v)] != Unreached &&
          (next == 0 || arrival[Index(v)] < arrival[Index(next)])) {
        next = v;
      }
    }
    if (next == 0) break;
    settled[Index(next)] = true;
    const auto& row = game.Mouse->Row(next);
    for (std::int32_t v = 1; v <= game.Vertices; ++v) {
      const std::int64_t time = arrival[Index(next)] + row[Index(v) - 1];
      if (!settled[Index(v)] && time < game.CatArrival[Index(v)] && time < arrival[Index(v)]) {
        arrival[Index(v)] = time;
        parent[Index(v)] = next;
      }
    }
  }
  return FromParents(game, arrival, parent).value_or(SearchResult{});
}

// Least arrival times with negative mouse times, the quick way: a vertex
// whose time drops is queued to pass it on. Gives up (none) as soon as a walk
// of N steps or a better return to the start appears, where a cycle of
// negative time may be behind it: the layered search below then decides.
std::optional<SearchResult> SearchByQueue(const Game& game) {
  const auto n = static_cast<std::size_t>(game.Vertices);
  std::vector<std::int64_t> arrival(n + 1, Unreached);
  std::vector<std::int32_t> parent(n + 1, 0);
  std::vector<std::size_t> steps(n + 1, 0);
  std::vector<bool> queued(n + 1, false);
  std::deque<std::int32_t> queue{game.Start};
  arrival[Index(game.Start)] = 0;
  queued[Index(game.Start)] = true;
  std::size_t budget = n * n * n;  // relaxations before the layered search is cheaper
  while (!queue.empty()) {
    const std::int32_t u = queue.front();
    queue.pop_front();
    queued[Index(u)] = false;
    const auto& row = game.Mouse->Row(u);
    for (std::int32_t v = 1; v <= game.Vertices; ++v) {
      const std::int64_t time = arrival[Index(u)] + row[Index(v) - 1];
      if (time >= game.CatArrival[Index(v)] || time >= arrival[Index(v)]) continue;
      if (v == game.Start || steps[Index(u)] + 1 >= n || budget-- == 0) return std::nullopt;
      arrival[Index(v)] = time;
      parent[Index(v)] = u;
      steps[Index(v)] = steps[Index(u)] + 1;
      if (!queued[Index(v)]) {
        queued[Index(v)] = true;
        queue.push_back(v);
      }
    }
  }
  return FromParents(game, arrival, parent);
}

// Least arrival times over walks of at most k steps, layer by layer, with
// the step that made each layer's value. A vertex whose least time is finite
// gets it on a walk without repeated vertices, so by layer N - 1; a vertex
// still improving at layer N lies behind a cycle of negative mouse time that
// the mouse can walk as often as it likes.
class LayeredSearch {
 public:
  explicit LayeredSearch(const Game& game)
      : game_(game),
        n_(static_cast<std::size_t>(game.Vertices)),
        arrival_(n_ + 1, std::vector<std::int64_t>(n_ + 1, Unreached)),
        via_(n_ + 1, std::vector<std::int32_t>(n_ + 1, 0)) {}

  SearchResult Run() {
    arrival_[0][Index(game_.Start)] = 0;
    std::vector<std::int32_t> changed{game_.Start};
    std::size_t layer = 0;
    while (!changed.empty() && layer < n_) {
      ++layer;
      changed = Relax(layer, changed);
    }
    const bool endless = !changed.empty();  // still improving at layer N
    const std::size_t settled = endless ? n_ - 1 : layer;
    for (std::int32_t hole = 1; hole <= game_.Vertices; ++hole) {
      if (game_.Hole[Index(hole)] && arrival_[settled][Index(hole)] != Unreached) {
        SearchResult result{true, {}};
        result.Path.Lead = Walk(settled, hole);
        return result;
      }
    }
    if (!endless) return {};
    return Loop(Walk(n_, changed.front()));
  }

 private:
  // Layer `layer` from the one before, stepping only from the vertices that
  // changed there; returns the vertices that changed now.
  std::vector<std::int32_t> Relax(std::size_t layer, const std::vector<std::int32_t>& from) {
    std::vector<std::int64_t>& now = arrival_[layer];
    const std::vector<std::int64_t>& before = arrival_[layer - 1];
    now = before;
    for (const std::int32_t u : from) {
      const auto& row = game_.Mouse->Row(u);
      for (std::int32_t v = 1; v <= game_.Vertices; ++v) {
        const std::int64_t time = before[Index(u)] + row[Index(v) - 1];
        if (time < game_.CatArrival[Index(v)] && time < now[Index(v)]) {
          now[Index(v)] = time;
          via_[layer][Index(v)] = u;
        }
      }
    }
    std::vector<std::int32_t> changed;
    for (std::int32_t v = 1; v <= game_.Vertices; ++v) {
      if (via_[layer][Index(v)] != 0) changed.push_back(v);
    }
    return changed;
  }

  // The walk behind the value of `vertex` at `layer`, from the start on.
  std::vector<std::int32_t> Walk(std::size_t layer, std::int32_t vertex) const {
    std::vector<std::int32_t> walk;
    for (; layer > 0; --layer) {
      const std::int32_t from = via_[layer][Index(vertex)];
      if (from == 0) continue;
      walk.push_back(vertex);
      vertex = from;
    }
    walk.push_back(vertex);
    std::reverse(walk.begin(), walk.end());
    return walk;
  }

  // `walk` has N steps and beats every shorter walk to its end, so each
  // stretch between two visits of one vertex has a negative mouse time
  // (cutting it out would give a shorter walk no slower). Walking the first
  // such stretch again only lowers the later arrival times; it is walked
  // until a step from its vertex reaches a hole in time.
  SearchResult Loop(const std::vector<std::int32_t>& walk) const {
    std::vector<std::size_t> firstSeen(n_ + 1, walk.size());
    std::vector<std::int64_t> time(walk.size(), 0);
    for (std::size_t j = 0; j < walk.size(); ++j) {
      if (j > 0) time[j] = time[j - 1] + game_.Mouse->At(walk[j - 1], walk[j]);
      std::size_t& seen = firstSeen[Index(walk[j])];
      if (seen == walk.size()) {
        seen = j;
        continue;
      }
      const std::int64_t loopTime = time[j] - time[seen];
      if (loopTime >= 0) return {};  // cannot happen by the argument above
      return Escape(walk, seen, j, time[j], -loopTime);
    }
    return {};
  }

  SearchResult Escape(const std::vector<std::int32_t>& walk, std::size_t loopStart,
                      std::size_t loopEnd, std::int64_t timeAtEnd, std::int64_t gain) const {
    const std::int32_t at = walk[loopEnd];
    std::int64_t bestRepeats = Unreached;
    std::int32_t bestHole = 0;
    for (std::int32_t hole = 1; hole <= game_.Vertices; ++hole) {
      if (!game_.Hole[Index(hole)]) continue;
      std::int64_t repeats = 0;
      if (hole != at) {
        const std::int64_t excess =
            timeAtEnd + game_.Mouse->At(at, hole) - game_.CatArrival[Index(hole)] + 1;
        repeats = excess <= 0 ? 0 : (excess + gain - 1) / gain;
      }
      if (repeats < bestRepeats) {
        bestRepeats = repeats;
        bestHole = hole;
      }
    }
    if (bestHole == 0) return {};
    SearchResult result{true, {}};
    result.Path.Lead.assign(walk.begin(), walk.begin() + static_cast<std::ptrdiff_t>(loopEnd) + 1);
    result.Path.Loop.assign(walk.begin() + static_cast<std::ptrdiff_t>(loopStart) + 1,
                            walk.begin() + static_cast<std::ptrdiff_t>(loopEnd) + 1);
    result.Path.Repeats = bestRepeats;
    if (bestHole != at) result.Path.Tail.push_back(bestHole);
    return result;
  }

  const Game& game_;
  std::size_t n_;
  std::vector<std::vector<std::int64_t>> arrival_;  // [layer][vertex]
  std::vector<std::vector<std::int32_t>> via_;      // [layer][vertex]: 0 when unchanged
};

template <typename Visit>
void ForEachVertex(const MousePath& path, Visit visit) {
  for (const std::int32_t v : path.Lead) {
    if (!visit(v)) return;
  }
  for (std::int64_t round = 0; round < path.Repeats; ++round) {
    for (const std::int32_t v : path.Loop) {
      if (!visit(v)) return;
    }
  }
  for (const std::int32_t v : path.Tail) {
    if (!visit(v)) return;
  }
}

std::string JoinVertices(const std::vector<std::int32_t>& vertices) {
  std::string text;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (i == ShownVertices && vertices.size() > ShownVertices + 1) {
      text += fmt::format(" ... ({} more)", vertices.size() - i);
      break;
    }
    text += fmt::format("{}{}", i == 0 ? "" : " ", vertices[i]);
  }
  return text;
}

}  // namespace

SearchResult FindMousePath(const TestGraph& graph) {
  const Game game = GameOf(graph);
  if (game.Hole[Index(game.Start)]) return {true, {{game.Start}, {}, 0, {}}};
  if (AllMouseTimesNonNegative(game)) return SearchNonNegative(game);
  if (const std::optional<SearchResult> quick = SearchByQueue(game)) return *quick;
  return LayeredSearch(game).Run();
}

std::int64_t PathLength(const MousePath& path) {
  return static_cast<std::int64_t>(path.Lead.size() + path.Tail.size()) +
         static_cast<std::int64_t>(path.Loop.size()) * path.Repeats;
}

std::vector<std::int32_t> ExpandPath(const MousePath& path, std::int64_t limit) {
  std::vector<std::int32_t> vertices;
  vertices.reserve(static_cast<std::size_t>(std::min(PathLength(path), limit)));
  ForEachVertex(path, [&](std::int32_t v) {
    if (static_cast<std::int64_t>(vertices.size()) >= limit) return false;
    vertices.push_back(v);
    return true;
  });
  return vertices;
}

void WritePath(std::ostream& out, const MousePath& path) {
  bool first = true;
  ForEachVertex(path, [&](std::int32_t v) {
    if (!first) out << ' ';
    out << v;
    first = false;
    return true;
  });
}

std::string DescribePath(const MousePath& path) {
  std::string text = JoinVertices(path.Lead);
  if (!path.Loop.empty() && path.Repeats > 0) {
    text += fmt::format(" ({}) x {}", JoinVertices(path.Loop), path.Repeats);
  }
  if (!path.Tail.empty()) text += " " + JoinVertices(path.Tail);
  return text;
}

bool AcceptsPath(const TestGraph& graph, std::span<const std::int32_t> path) {
  if (path.empty() || path.front() != graph.MouseStart) return false;
  const Game game = GameOf(graph);
  std::int32_t at = path.front();
  std::int64_t time = 0;
  for (const std::int32_t next : path.subspan(1)) {
    if (next < 1 || next > game.Vertices) return false;
    time += game.Mouse->At(at, next);
    if (time >= game.CatArrival[Index(next)]) return false;
    at = next;
  }
  return game.Hole[Index(at)];
}

}  // namespace grader::tool
