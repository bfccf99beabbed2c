#include "escape.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace example {
namespace {

using Table = std::vector<std::vector<long>>;

bool Valid(const Graph& graph, int vertex) {
  return vertex >= 1 && vertex <= graph.VertexCount;
}

// The cat's shortest walk of one step or more between every two vertices.
Table CatTimes(const Graph& graph) {
  Table time = graph.Cat;
  const int n = graph.VertexCount;
  for (int k = 1; k <= n; ++k) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) time[i][j] = std::min(time[i][j], time[i][k] + time[k][j]);
    }
  }
  return time;
}

// A hole: every way out of it takes the cat at least NoEdgeTime.
bool IsHole(const Table& catTime, int n, int vertex) {
  for (int to = 1; to <= n; ++to) {
    if (catTime[vertex][to] < NoEdgeTime) return false;
  }
  return true;
}

}  // namespace

std::optional<Graph> ReadGraph(std::string_view input) {
  std::istringstream in{std::string(input)};
  Graph graph;
  int edges = 0;
  if (!(in >> graph.VertexCount >> edges >> graph.CatStart >> graph.MouseStart)) return {};
  if (graph.VertexCount < 1 || graph.VertexCount > 100 || edges < 0) return {};
  if (!Valid(graph, graph.CatStart) || !Valid(graph, graph.MouseStart)) return {};
  const auto size = static_cast<std::size_t>(graph.VertexCount + 1);
  graph.Cat.assign(size, std::vector<long>(size, NoEdgeTime));
  graph.Mouse = graph.Cat;
  for (int edge = 0; edge < edges; ++edge) {
    int from = 0;
    int to = 0;
    long cat = 0;
    long mouse = 0;
    if (!(in >> from >> to >> cat >> mouse)) return {};
    if (!Valid(graph, from) || !Valid(graph, to)) return {};
    graph.Cat[from][to] = cat;
    graph.Mouse[from][to] = mouse;
  }
  return graph;
}

std::string AnswerLine(const Graph& graph) {
  const int n = graph.VertexCount;
  const Table catTime = CatTimes(graph);
  const std::vector<long>& catArrival = catTime[graph.CatStart];

  // Earliest arrivals first: arriving earlier is never worse, since the cat's
  // times are fixed. Any pair of vertices is a step (NoEdgeTime without an
  // edge); a step is safe when the mouse gets there strictly first.
  const auto size = static_cast<std::size_t>(n + 1);
  std::vector<long> arrival(size, -1);
  std::vector<int> previous(size, 0);
  std::vector<bool> settled(size, false);
  arrival[graph.MouseStart] = 0;
  int reached = 0;
  for (;;) {
    int next = 0;
    for (int v = 1; v <= n; ++v) {
      if (!settled[v] && arrival[v] >= 0 && (next == 0 || arrival[v] < arrival[next])) next = v;
    }
    if (next == 0) break;
    settled[next] = true;
    if (IsHole(catTime, n, next)) {
      reached = next;
      break;
    }
    for (int to = 1; to <= n; ++to) {
      const long at = arrival[next] + graph.Mouse[next][to];
      if (!settled[to] && at < catArrival[to] && (arrival[to] < 0 || at < arrival[to])) {
        arrival[to] = at;
        previous[to] = next;
      }
    }
  }
  if (reached == 0) return "0\r\n";

  std::vector<int> way{reached};
  while (way.back() != graph.MouseStart) way.push_back(previous[way.back()]);
  std::string line;
  for (auto vertex = way.rbegin(); vertex != way.rend(); ++vertex) {
    if (!line.empty()) line += ' ';
    line += std::to_string(*vertex);
  }
  return line + "\r\n";
}

}  // namespace example
