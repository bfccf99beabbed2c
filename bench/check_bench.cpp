// gradkit check on the benchmark contest that make_contest writes: 20 tests
// of N = 100 and 5,000 edges. The whole check with its junk set, and per
// test the mouse-path search beside the grader's distance step, which it
// must cost no more than. The mouse's cycle in that contest has times of -1,
// so the search there takes its queued form; with every mouse time made
// non-negative (most real tests) it takes its quickest one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "checker/test_graph.h"
#include "files/status.h"
#include "files/text_file.h"
#include "grading/test_preparation.h"
#include "tool/contest/grader_step.h"
#include "tool/data/data_dir.h"
#include "tool/data/search.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

constexpr int Tests = 20;

class Contest {
 public:
  Contest() {
    std::string pattern = (fs::temp_directory_path() / "check-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    fs::create_directory(root_ / "scratch");
    const std::string command =
        std::string("'") + MAKE_CONTEST + "' '" + root_.string() + "' 20 100 5000 0";
    if (std::system(command.c_str()) != 0) std::abort();
    for (int test = 1; test <= Tests; ++test) {
      TestGraph graph;
      TextReader input;
      const StepOutcome read = RunGraderStep([&] {
        OpenTextFile(input,
                     DataFileName(Data(), std::string("macska.be") +
                                              TestIdChars[static_cast<std::size_t>(test - 1)]));
        CheckIoStatus();
        graph = ReadTestGraph(input);
      });
      if (read.Ended) std::abort();
      graphs_.push_back(graph);
      TestGraph distances = graph;
      ComputeCatDistances(distances);
      distances_.push_back(distances);
      for (int from = 1; from <= distances.VertexCount; ++from) {
        for (std::int16_t& time : distances.MouseTime.Row(from)) time = std::abs(time);
      }
      nonNegative_.push_back(distances);
    }
  }
  ~Contest() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Data() const { return root_ / "data"; }
  fs::path ScratchDir() const { return root_ / "scratch"; }
  const std::vector<TestGraph>& Graphs() const { return graphs_; }        // as read
  const std::vector<TestGraph>& Distances() const { return distances_; }  // after the step
  // The same with every mouse time made non-negative: the common case.
  const std::vector<TestGraph>& NonNegative() const { return nonNegative_; }

 private:
  fs::path root_;
  std::vector<TestGraph> graphs_;
  std::vector<TestGraph> distances_;
  std::vector<TestGraph> nonNegative_;
};

const Contest& TheContest() {
  static const Contest contest;
  return contest;
}

void WholeCheck(benchmark::State& state) {
  const Contest& contest = TheContest();
  for (auto _ : state) {
    CheckReport report = CheckDataDir(contest.Data(), "MACSKA", contest.ScratchDir());
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(WholeCheck)->Unit(benchmark::kMillisecond);

// The search on one test's graph after the distance step.
void Search(benchmark::State& state) {
  const TestGraph& graph = TheContest().Distances().at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    SearchResult result = FindMousePath(graph);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(Search)->DenseRange(0, Tests - 1, 5)->Unit(benchmark::kMicrosecond);

// The search when no mouse time is negative, as in most tests.
void SearchNonNegative(benchmark::State& state) {
  const TestGraph& graph = TheContest().NonNegative().at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    SearchResult result = FindMousePath(graph);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(SearchNonNegative)->DenseRange(0, Tests - 1, 5)->Unit(benchmark::kMicrosecond);

// The grader's distance step on the same graph, copied afresh each time.
void DistanceStep(benchmark::State& state) {
  const TestGraph& graph = TheContest().Graphs().at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TestGraph copy = graph;
    ComputeCatDistances(copy);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(DistanceStep)->DenseRange(0, Tests - 1, 5)->Unit(benchmark::kMicrosecond);

// The copy alone, to take off the figure above.
void GraphCopy(benchmark::State& state) {
  const TestGraph& graph = TheContest().Graphs().front();
  for (auto _ : state) {
    TestGraph copy = graph;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(GraphCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grader::tool

BENCHMARK_MAIN();
