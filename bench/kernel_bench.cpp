// The grader's kernels in-process: the cat's distances on full-size graphs,
// ReadInt over a large file of numbers, and the judging of a long path. Each
// kernel has a baseline beside it in the same binary, so that a ratio holds
// on a noisy machine: the distances against the same loop with no checks,
// the reading against a plain scan of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "checker/answer.h"
#include "checker/test_graph.h"
#include "files/platform.h"
#include "files/status.h"
#include "files/text_reader.h"
#include "grading/grade_book.h"

namespace grader {
namespace {

namespace fs = std::filesystem;

// A directory of scratch files for the whole run, removed at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "grader-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path File(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

ScratchDirectory& Scratch() {
  static ScratchDirectory scratch;
  return scratch;
}

// The name by which the file layer reaches `path`: "\" for "/".
Text BuiltName(const fs::path& path) {
  std::string name = path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return Text(name);
}

fs::path WriteFile(const std::string& name, const std::string& bytes) {
  const fs::path path = Scratch().File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// --- The cat's distances -------------------------------------------------

enum GraphKind { Dense, Sparse, NoEdges };

// N = 100 with cat times in 1..9000: every pair an edge (dense), about five
// edges a vertex (sparse), or none at all.
TestGraph MakeGraph(GraphKind kind) {
  TestGraph graph;
  graph.VertexCount = static_cast<std::int32_t>(MaxVertices);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> time(1, 9000);
  std::bernoulli_distribution edge(kind == Dense ? 1.0 : kind == Sparse ? 0.05 : 0.0);
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    for (std::int64_t to = 1; to <= MaxVertices; ++to) {
      graph.CatTime.At(from, to) =
          edge(random) ? static_cast<std::int16_t>(time(random)) : NoEdgeTime;
      graph.MouseTime.At(from, to) = NoEdgeTime;
    }
  }
  return graph;
}

void SetGraphLabel(benchmark::State& state) {
  static const char* const labels[] = {"dense", "sparse", "no edges"};
  state.SetLabel(labels[state.range(0)]);
}

void BM_CatDistances(benchmark::State& state) {
  const TestGraph start = MakeGraph(static_cast<GraphKind>(state.range(0)));
  TestGraph graph;
  for (auto _ : state) {
    graph = start;  // 40 KB copied: small beside the million steps
    ComputeCatDistances(graph);
    benchmark::DoNotOptimize(graph);
  }
  SetGraphLabel(state);
  state.SetItemsProcessed(state.iterations() * MaxVertices * MaxVertices * MaxVertices);
}
BENCHMARK(BM_CatDistances)->DenseRange(Dense, NoEdges)->Unit(benchmark::kMicrosecond);

void BM_CatDistancesPlain(benchmark::State& state) {
  const TestGraph start = MakeGraph(static_cast<GraphKind>(state.range(0)));
  TestGraph graph;
  for (auto _ : state) {
    graph = start;
    ComputeCatDistancesPlain(graph);
    benchmark::DoNotOptimize(graph);
  }
  SetGraphLabel(state);
  state.SetItemsProcessed(state.iterations() * MaxVertices * MaxVertices * MaxVertices);
}
BENCHMARK(BM_CatDistancesPlain)->DenseRange(Dense, NoEdges)->Unit(benchmark::kMicrosecond);

// Baseline: the same triple loop over a bare array, with no index or
// overflow checks, as the compiler makes it.
void BM_CatDistancesUncheckedBaseline(benchmark::State& state) {
  const TestGraph start = MakeGraph(static_cast<GraphKind>(state.range(0)));
  constexpr int n = static_cast<int>(MaxVertices);
  using Table = std::array<std::array<std::int16_t, n>, n>;
  Table original;
  for (int from = 0; from < n; ++from) original[from] = start.CatTime.Row(from + 1);
  Table time;
  for (auto _ : state) {
    time = original;
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const auto through = static_cast<std::int16_t>(time[i][k] + time[k][j]);
          if (through < time[i][j]) time[i][j] = through;
        }
      }
    }
    benchmark::DoNotOptimize(time);
  }
  SetGraphLabel(state);
  state.SetItemsProcessed(state.iterations() * MaxVertices * MaxVertices * MaxVertices);
}
BENCHMARK(BM_CatDistancesUncheckedBaseline)
    ->DenseRange(Dense, NoEdges)
    ->Unit(benchmark::kMicrosecond);

// --- Reading a test's graph ---------------------------------------------

// A test input of N = 100 with range(0) edges, as the whole-run benchmark
// writes them: with none, the run is the setting of the matrices alone.
fs::path GraphInput(std::int64_t edges) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> vertex(1, 100);
  std::uniform_int_distribution<int> time(1, 9000);
  std::string bytes = "100 " + std::to_string(edges) + "\r\n1 2\r\n";
  for (std::int64_t edge = 0; edge < edges; ++edge) {
    bytes += std::to_string(vertex(random)) + " " + std::to_string(vertex(random)) + " " +
             std::to_string(time(random)) + " " + std::to_string(time(random)) + "\r\n";
  }
  return WriteFile("graph" + std::to_string(edges) + ".be", bytes);
}

void BM_ReadTestGraph(benchmark::State& state) {
  const Text name = BuiltName(GraphInput(state.range(0)));
  TextReader input;
  for (auto _ : state) {
    OpenTextFile(input, name);
    TestGraph graph = ReadTestGraph(input);
    CloseTextFile(input);
    TakeIoStatus();
    benchmark::DoNotOptimize(graph);
  }
}
BENCHMARK(BM_ReadTestGraph)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

// --- ReadInt over a large file -------------------------------------------

// About 8 MB of numbers as test inputs hold them: four to a CR LF line.
struct NumbersFile {
  fs::path Path;
  std::int64_t Count = 0;
};

const NumbersFile& Numbers() {
  static const NumbersFile file = [] {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(1, 9000);
    std::string bytes;
    std::int64_t count = 0;
    while (bytes.size() < 8'000'000) {
      for (int i = 0; i < 4; ++i, ++count) bytes += (i ? " " : "") + std::to_string(value(random));
      bytes += "\r\n";
    }
    return NumbersFile{WriteFile("numbers.txt", bytes), count};
  }();
  return file;
}

// Every number of the file with ReadInt, which passes over the line ends.
void ReadAllNumbers(benchmark::State& state) {
  const NumbersFile& file = Numbers();
  const Text name = BuiltName(file.Path);
  TextReader reader;
  for (auto _ : state) {
    OpenTextFile(reader, name);
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < file.Count; ++i) sum += ReadInt(reader);
    CloseTextFile(reader);
    if (TakeIoStatus() != 0) state.SkipWithError("a read failed");
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file.Path)));
  state.counters["numbers"] = benchmark::Counter(
      static_cast<double>(state.iterations() * file.Count), benchmark::Counter::kIsRate);
}

void BM_ReadInt(benchmark::State& state) {
  ReadAllNumbers(state);
}
BENCHMARK(BM_ReadInt)->Unit(benchmark::kMillisecond);

// The same, with the reader's 128-byte reads served from a 64 KB read-ahead
// in this process: what the parsing costs once the system calls are few.
struct ReadAhead {
  int Handle = -1;
  std::vector<unsigned char> Bytes = std::vector<unsigned char>(65536);
  std::size_t Position = 0;
  std::size_t Count = 0;
};

ReadAhead& Ahead() {
  static ReadAhead ahead;
  return ahead;
}

long ReadWithReadAhead(int handle, void* buffer, unsigned long count) {
  ReadAhead& ahead = Ahead();
  if (handle != ahead.Handle) {
    ahead.Handle = handle;
    ahead.Position = ahead.Count = 0;
  }
  if (ahead.Position == ahead.Count) {
    const long got = platform::RealCalls().Read(handle, ahead.Bytes.data(), ahead.Bytes.size());
    if (got <= 0) return got;
    ahead.Position = 0;
    ahead.Count = static_cast<std::size_t>(got);
  }
  const std::size_t taken = std::min<std::size_t>(count, ahead.Count - ahead.Position);
  std::copy_n(ahead.Bytes.data() + ahead.Position, taken, static_cast<unsigned char*>(buffer));
  ahead.Position += taken;
  return static_cast<long>(taken);
}

void BM_ReadIntReadAhead(benchmark::State& state) {
  platform::Calls().Read = ReadWithReadAhead;
  Ahead().Handle = -1;
  ReadAllNumbers(state);
  platform::Calls() = platform::RealCalls();
}
BENCHMARK(BM_ReadIntReadAhead)->Unit(benchmark::kMillisecond);

// Reads the file with read() in pieces of `piece` bytes and counts its tokens
// as wc -w does, and nothing more.
void ScanTokens(benchmark::State& state, const fs::path& path, std::size_t piece) {
  std::vector<unsigned char> buffer(piece);
  for (auto _ : state) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t tokens = 0;
    bool inToken = false;
    for (;;) {
      const long got = ::read(handle, buffer.data(), buffer.size());
      if (got <= 0) break;
      for (long i = 0; i < got; ++i) {
        const bool tokenByte = buffer[static_cast<std::size_t>(i)] > 0x20;
        tokens += tokenByte && !inToken;
        inToken = tokenByte;
      }
    }
    ::close(handle);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

// Baseline: the numbers file scanned in pieces of range(0) bytes.
void BM_ScanBaseline(benchmark::State& state) {
  ScanTokens(state, Numbers().Path, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_ScanBaseline)->Arg(128)->Arg(65536)->Unit(benchmark::kMillisecond);

// --- Judging a long path -------------------------------------------------

// The mouse walks a cycle over vertices 2..41 whose mouse times alternate
// 1 and -1, far ahead of a cat that needs 5000 for every edge, and ends at
// vertex 100, the one vertex that no edge leaves.
constexpr int CycleEnd = 41;
constexpr int Hole = 100;

TestGraph PathGraph() {
  TestGraph graph;
  graph.VertexCount = static_cast<std::int32_t>(MaxVertices);
  graph.CatStart = 1;
  graph.MouseStart = 2;
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    for (std::int64_t to = 1; to <= MaxVertices; ++to) {
      graph.CatTime.At(from, to) = from == Hole ? NoEdgeTime : 5000;
      graph.MouseTime.At(from, to) = NoEdgeTime;
    }
  }
  for (int from = 2; from <= CycleEnd; ++from) {
    const int to = from == CycleEnd ? 2 : from + 1;
    graph.MouseTime.At(from, to) = from % 2 == 0 ? 1 : -1;
  }
  graph.MouseTime.At(2, Hole) = 1;
  ComputeCatDistances(graph);
  return graph;
}

// About 10 MB: the start, rounds of the cycle, then the hole.
const fs::path& PathFile() {
  static const fs::path path = [] {
    std::string round;
    for (int v = 3; v <= CycleEnd; ++v) round += " " + std::to_string(v);
    round += " 2";
    std::string bytes = "2";
    while (bytes.size() < 10'000'000) bytes += round;
    bytes += " " + std::to_string(Hole) + "\r\n";
    return WriteFile("path.txt", bytes);
  }();
  return path;
}

void BM_JudgePath(benchmark::State& state) {
  const TestGraph graph = PathGraph();
  const Text expectedName = BuiltName(WriteFile("expected.txt", "1\r\n"));
  const Text contestantName = BuiltName(PathFile());
  TextReader expected;
  TextReader contestant;
  Book().CurrentTest = 1;
  for (auto _ : state) {
    OpenTextFile(expected, expectedName);
    OpenTextFile(contestant, contestantName);
    JudgeAnswer(graph, expected, contestant);
    CloseTextFile(expected);
    CloseTextFile(contestant);
    TakeIoStatus();
  }
  if (Book().MessageTable.At(1, 1).View() != VerdictTexts[static_cast<int>(Verdict::Correct)]) {
    state.SkipWithError("the path was not judged correct");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(PathFile())));
}
BENCHMARK(BM_JudgePath)->Unit(benchmark::kMillisecond);

// Baseline: the path file scanned in pieces of range(0) bytes.
void BM_JudgePathScanBaseline(benchmark::State& state) {
  ScanTokens(state, PathFile(), static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_JudgePathScanBaseline)->Arg(128)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grader

BENCHMARK_MAIN();
