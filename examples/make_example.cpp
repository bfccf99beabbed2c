// Writes the example contest: the contest file, the tests of the cat-and-mouse
// task with their reference answers, and three contestants' directories with
// the outputs and run-time records that a runner would have left there.
//
//   make_example DIRECTORY        (the committed copy is examples/contest)
//
// The graphs come from fixed seeds and a generator whose output the C++
// standard fixes (std::mt19937, reduced by hand), so every run on every
// machine writes the same bytes. Each contestant answer is built to get one
// verdict; the generator refuses a graph on which it cannot build it and
// moves on to the next seed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int NoEdgeTime = 10000;  // the time of a pair of vertices with no edge
constexpr std::string_view LineEnd = "\r\n";

struct Edge {
  int From;
  int To;
  int Cat;
  int Mouse;
};

struct Graph {
  int N = 0;
  int CatStart = 0;
  int MouseStart = 0;
  std::vector<Edge> Edges;
};

using Path = std::vector<int>;

// What a contestant's answer is built to be.
enum class Answer {
  Reference,    // the reference path, or 0 when there is none
  OtherPath,    // a safe path to another hole than the reference path's
  Caught,       // a safe start, then a step on which the cat is there first
  NotAHole,     // the reference path without its last vertex
  ZeroAtEnd,    // the reference path followed by a 0, as if to end it
  Commas,       // the reference path with its vertices separated by ", "
  ClaimsNone,   // 0 on a test that has a solution
  RouteToHole,  // on a test with no solution: a way to a hole that the cat cuts off
  SkipsStart,   // the reference path without the mouse's start
  NoOutput,     // no output file at all
};

struct TestDesign {
  int N;
  bool Solvable;
  int CatLow, CatHigh;  // the range of the cat's edge times
  int MouseLow, MouseHigh;
  int AnnaTicks;  // anna answers every test with the reference answer
  Answer Bence;
  int BenceTicks;
  int BenceStatus;
};

// The time limit of the task is 5 seconds: 91 ticks at 18.2 ticks a second.
const std::vector<TestDesign> Tests = {
    {4, true, 5, 20, 1, 10, 2, Answer::Reference, 3, 0},
    {6, true, 5, 20, 1, 10, 2, Answer::Caught, 4, 0},
    {8, false, 1, 10, 5, 20, 3, Answer::RouteToHole, 2, 0},
    {10, true, 5, 30, 1, 15, 3, Answer::NotAHole, 5, 0},
    {15, true, 5, 30, 1, 15, 4, Answer::ZeroAtEnd, 6, 0},
    {20, false, 1, 10, 5, 30, 5, Answer::Reference, 9, 0},
    {25, true, 5, 40, 1, 20, 6, Answer::Commas, 5, 0},
    {30, true, 5, 40, 1, 20, 8, Answer::ClaimsNone, 7, 0},
    {40, false, 1, 15, 5, 40, 10, Answer::Reference, 130, 0},  // too slow
    {50, true, 5, 50, 1, 25, 13, Answer::NoOutput, 4, 0},
    {60, true, 5, 50, 1, 25, 17, Answer::SkipsStart, 12, 0},
    {75, false, 1, 20, 5, 50, 24, Answer::Reference, 30, -1},  // recorded as 999
    {90, true, 5, 60, 1, 30, 35, Answer::OtherPath, 41, 0},
    {100, true, 5, 60, 1, 30, 91, Answer::Reference, 60, 0},  // anna at the limit exactly
};

constexpr std::string_view TestIds = "123456789abcdefghijk";

const std::string_view ContestFile =
    "3\r\n"
    "LABIRINT\r\n"
    "1.5\r\n"
    "10\r\n"
    "2\r\n"
    "3 3 3 3 3 3 3 3 3 3\r\n"
    "7 7 7 7 7 7 7 7 7 7\r\n"
    "MACSKA\r\n"
    "5\r\n"
    "14\r\n"
    "1\r\n"
    "5 5 5 5 5 5 5 5 10 10 10 10 10 10\r\n"
    "SZIGET\r\n"
    "2.5\r\n"
    "8\r\n"
    "1\r\n"
    "10 10 10 10 15 15 15 15\r\n";

const std::string_view ProgramPlaceholder =
    "Stands for the contestant's program; the grader only checks that it exists.\r\n";

const std::string_view NoProgramNote =
    "This contestant handed in no program, so the runner left no outputs here.\r\n";

// A number in low..high; the reduction is ours, so that it is the same everywhere.
int Pick(std::mt19937& random, int low, int high) {
  return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
}

Graph RandomGraph(const TestDesign& design, std::uint32_t seed) {
  std::mt19937 random(seed);
  Graph graph;
  graph.N = design.N;
  std::vector<int> vertices(static_cast<std::size_t>(design.N));
  for (int v = 1; v <= design.N; ++v) vertices[static_cast<std::size_t>(v - 1)] = v;
  for (std::size_t i = vertices.size() - 1; i > 0; --i) {
    std::swap(vertices[i],
              vertices[static_cast<std::size_t>(Pick(random, 0, static_cast<int>(i)))]);
  }
  // The first vertices of the shuffle are the holes: no edge leaves them.
  const int holes = std::max(1, design.N / 10);
  graph.CatStart = vertices[static_cast<std::size_t>(holes)];
  graph.MouseStart = vertices[static_cast<std::size_t>(holes + 1)];
  for (std::size_t i = static_cast<std::size_t>(holes); i < vertices.size(); ++i) {
    const int from = vertices[i];
    const int degree = Pick(random, 1, std::min(3, design.N - 1));
    std::vector<int> targets;
    while (static_cast<int>(targets.size()) < degree) {
      const int to = Pick(random, 1, design.N);
      if (to != from && std::find(targets.begin(), targets.end(), to) == targets.end()) {
        targets.push_back(to);
      }
    }
    for (const int to : targets) {
      graph.Edges.push_back({from, to, Pick(random, design.CatLow, design.CatHigh),
                             Pick(random, design.MouseLow, design.MouseHigh)});
    }
  }
  for (std::size_t i = graph.Edges.size() - 1; i > 0; --i) {
    std::swap(graph.Edges[i],
              graph.Edges[static_cast<std::size_t>(Pick(random, 0, static_cast<int>(i)))]);
  }
  return graph;
}

// The task's rules, worked out on a graph without repeated edges.
struct Analysis {
  std::vector<std::vector<int>> Cat;  // the cat's shortest walk of one step or more
  std::vector<long> Arrival;          // the mouse's earliest safe arrival; -1 if none
  std::vector<int> Previous;          // the vertex before it on that way
  std::vector<bool> Hole;             // every way out takes the cat at least NoEdgeTime
};

Analysis Analyse(const Graph& graph) {
  const auto size = static_cast<std::size_t>(graph.N + 1);
  Analysis result;
  result.Cat.assign(size, std::vector<int>(size, NoEdgeTime));
  for (const Edge& edge : graph.Edges) {
    result.Cat[static_cast<std::size_t>(edge.From)][static_cast<std::size_t>(edge.To)] = edge.Cat;
  }
  for (std::size_t k = 1; k < size; ++k) {
    for (std::size_t i = 1; i < size; ++i) {
      for (std::size_t j = 1; j < size; ++j) {
        result.Cat[i][j] = std::min(result.Cat[i][j], result.Cat[i][k] + result.Cat[k][j]);
      }
    }
  }
  result.Hole.assign(size, false);
  for (std::size_t v = 1; v < size; ++v) {
    result.Hole[v] = std::all_of(result.Cat[v].begin() + 1, result.Cat[v].end(),
                                 [](int time) { return time >= NoEdgeTime; });
  }

  // Arriving earlier is never worse, so the earliest safe arrivals decide
  // which vertices the mouse can reach at all.
  const std::vector<int>& catFromStart = result.Cat[static_cast<std::size_t>(graph.CatStart)];
  result.Arrival.assign(size, -1);
  result.Previous.assign(size, 0);
  std::vector<bool> done(size, false);
  result.Arrival[static_cast<std::size_t>(graph.MouseStart)] = 0;
  for (;;) {
    std::size_t next = 0;
    for (std::size_t v = 1; v < size; ++v) {
      if (!done[v] && result.Arrival[v] >= 0 &&
          (next == 0 || result.Arrival[v] < result.Arrival[next])) {
        next = v;
      }
    }
    if (next == 0) break;
    done[next] = true;
    for (const Edge& edge : graph.Edges) {
      if (static_cast<std::size_t>(edge.From) != next) continue;
      const auto to = static_cast<std::size_t>(edge.To);
      const long arrival = result.Arrival[next] + edge.Mouse;
      if (arrival < catFromStart[to] && (result.Arrival[to] < 0 || arrival < result.Arrival[to])) {
        result.Arrival[to] = arrival;
        result.Previous[to] = static_cast<int>(next);
      }
    }
  }
  return result;
}

Path SafePathTo(const Graph& graph, const Analysis& analysis, int vertex) {
  Path path{vertex};
  while (vertex != graph.MouseStart) {
    vertex = analysis.Previous[static_cast<std::size_t>(vertex)];
    path.push_back(vertex);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// The reachable holes, the earliest first.
std::vector<int> SafeHoles(const Graph& graph, const Analysis& analysis) {
  std::vector<int> holes;
  for (int v = 1; v <= graph.N; ++v) {
    if (analysis.Hole[static_cast<std::size_t>(v)] &&
        analysis.Arrival[static_cast<std::size_t>(v)] >= 0) {
      holes.push_back(v);
    }
  }
  std::stable_sort(holes.begin(), holes.end(), [&](int a, int b) {
    return analysis.Arrival[static_cast<std::size_t>(a)] <
           analysis.Arrival[static_cast<std::size_t>(b)];
  });
  return holes;
}

// The fewest edges from the mouse's start to a hole when the cat is left out.
std::optional<Path> RouteIgnoringCat(const Graph& graph, const Analysis& analysis) {
  const auto size = static_cast<std::size_t>(graph.N + 1);
  std::vector<int> previous(size, -1);
  std::vector<int> queue{graph.MouseStart};
  previous[static_cast<std::size_t>(graph.MouseStart)] = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int from = queue[head];
    if (analysis.Hole[static_cast<std::size_t>(from)]) {
      Path path{from};
      for (int v = from; v != graph.MouseStart;) {
        v = previous[static_cast<std::size_t>(v)];
        path.push_back(v);
      }
      std::reverse(path.begin(), path.end());
      return path;
    }
    for (const Edge& edge : graph.Edges) {
      if (edge.From == from && previous[static_cast<std::size_t>(edge.To)] < 0) {
        previous[static_cast<std::size_t>(edge.To)] = from;
        queue.push_back(edge.To);
      }
    }
  }
  return std::nullopt;
}

// A safe start along the reference path, then a step that the cat wins.
std::optional<Path> CaughtPath(const Graph& graph, const Analysis& analysis,
                               const Path& reference) {
  const std::vector<int>& catFromStart = analysis.Cat[static_cast<std::size_t>(graph.CatStart)];
  for (std::size_t length = reference.size() - 1; length >= 1; --length) {
    const int from = reference[length - 1];
    for (const Edge& edge : graph.Edges) {
      if (edge.From == from && analysis.Arrival[static_cast<std::size_t>(from)] + edge.Mouse >=
                                   catFromStart[static_cast<std::size_t>(edge.To)]) {
        Path path(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(length));
        path.push_back(edge.To);
        return path;
      }
    }
  }
  return std::nullopt;
}

std::string Line(const Path& path, std::string_view separator = " ") {
  std::string line;
  for (const int v : path) {
    if (!line.empty()) line += separator;
    line += std::to_string(v);
  }
  return line + std::string(LineEnd);
}

struct BuiltTest {
  Graph TheGraph;
  std::string Expected;  // the reference answer
  std::string Anna;      // what each contestant wrote; bence may have written nothing
  std::optional<std::string> Bence;
};

// Builds the test's answers on the graph; nothing when the graph does not fit the design.
std::optional<BuiltTest> Build(const TestDesign& design, const Graph& graph) {
  const Analysis analysis = Analyse(graph);
  if (analysis.Hole[static_cast<std::size_t>(graph.MouseStart)]) return std::nullopt;
  const std::vector<int> holes = SafeHoles(graph, analysis);
  if (holes.empty() == design.Solvable) return std::nullopt;

  BuiltTest test{graph, "0\r\n", "0\r\n", std::nullopt};
  if (!design.Solvable) {
    // The test is only worth having when a hole is there to be cut off.
    const std::optional<Path> route = RouteIgnoringCat(graph, analysis);
    if (!route) return std::nullopt;
    switch (design.Bence) {
      case Answer::Reference:
        test.Bence = "0\r\n";
        break;
      case Answer::RouteToHole:
        test.Bence = Line(*route);
        break;
      default:
        return std::nullopt;
    }
    return test;
  }

  const Path reference = SafePathTo(graph, analysis, holes.front());
  // Longer ways on the larger graphs.
  if (reference.size() < static_cast<std::size_t>(3 + design.N / 25)) return std::nullopt;
  test.Expected = test.Anna = Line(reference);
  switch (design.Bence) {
    case Answer::Reference:
      test.Bence = Line(reference);
      break;
    case Answer::OtherPath: {
      if (holes.size() < 2) return std::nullopt;
      const Path other = SafePathTo(graph, analysis, holes[1]);
      if (other.size() < 3) return std::nullopt;
      test.Bence = Line(other);
      break;
    }
    case Answer::Caught: {
      const std::optional<Path> caught = CaughtPath(graph, analysis, reference);
      if (!caught) return std::nullopt;
      test.Bence = Line(*caught);
      break;
    }
    case Answer::NotAHole:
      test.Bence = Line(Path(reference.begin(), reference.end() - 1));
      break;
    case Answer::ZeroAtEnd: {
      Path withZero = reference;
      withZero.push_back(0);
      test.Bence = Line(withZero);
      break;
    }
    case Answer::Commas:
      test.Bence = Line(reference, ", ");
      break;
    case Answer::ClaimsNone:
      test.Bence = "0\r\n";
      break;
    case Answer::SkipsStart:
      test.Bence = Line(Path(reference.begin() + 1, reference.end()));
      break;
    case Answer::NoOutput:
      break;
    case Answer::RouteToHole:
      return std::nullopt;
  }
  return test;
}

std::string TestInput(const Graph& graph) {
  std::string text = std::to_string(graph.N) + " " + std::to_string(graph.Edges.size()) +
                     std::string(LineEnd) + std::to_string(graph.CatStart) + " " +
                     std::to_string(graph.MouseStart) + std::string(LineEnd);
  for (const Edge& edge : graph.Edges) {
    text += std::to_string(edge.From) + " " + std::to_string(edge.To) + " " +
            std::to_string(edge.Cat) + " " + std::to_string(edge.Mouse) + std::string(LineEnd);
  }
  return text;
}

// The runner's record: run time in ticks and status value, little-endian.
std::string TimeRecord(std::int32_t ticks, std::int32_t status) {
  std::string bytes;
  for (const std::int32_t value : {ticks, status}) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  }
  return bytes;
}

void Write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "make_example: cannot write " << path << "\n";
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_example DIRECTORY\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path data = root / "data";
  const fs::path anna = root / "contestants" / "anna";    // solves every test
  const fs::path bence = root / "contestants" / "bence";  // one of every verdict
  const fs::path csaba = root / "contestants" / "csaba";  // handed in no program

  Write(data / "verseny.dat", ContestFile);
  Write(anna / "MACSKA.exe", ProgramPlaceholder);
  Write(bence / "MACSKA.exe", ProgramPlaceholder);
  Write(csaba / "NOTE.txt", NoProgramNote);

  constexpr std::uint32_t Attempts = 100000;
  for (std::size_t index = 0; index < Tests.size(); ++index) {
    const TestDesign& design = Tests[index];
    std::optional<BuiltTest> test;
    for (std::uint32_t attempt = 0; attempt < Attempts && !test; ++attempt) {
      test = Build(design,
                   RandomGraph(design, static_cast<std::uint32_t>(index + 1) * Attempts + attempt));
    }
    if (!test) {
      std::cerr << "make_example: no graph fits the design of test " << index + 1 << "\n";
      return 1;
    }
    const std::string id(1, TestIds[index]);
    Write(data / ("MACSKA.be" + id), TestInput(test->TheGraph));
    Write(data / ("MACSKA.ki" + id), test->Expected);
    Write(anna / ("MACSKA.ki" + id), test->Anna);
    Write(anna / ("MACSKA.st" + id), TimeRecord(design.AnnaTicks, 0));
    if (test->Bence) Write(bence / ("MACSKA.ki" + id), *test->Bence);
    Write(bence / ("MACSKA.st" + id), TimeRecord(design.BenceTicks, design.BenceStatus));
  }
  return 0;
}
