#include "checker/test_graph.h"

#include "files/status.h"
#include "files/text_reader.h"

namespace grader {

TestGraph ReadTestGraph(TextReader& input) {
  TestGraph graph;
  graph.VertexCount = ReadInt(input);
  graph.EdgeCount = ReadInt(input);
  SkipLine(input);
  CheckIoStatus();
  graph.CatStart = ReadInt(input);
  graph.MouseStart = ReadInt(input);
  SkipLine(input);
  CheckIoStatus();

  for (std::int64_t from = 1; from <= graph.VertexCount; ++from) {
    for (std::int64_t to = 1; to <= graph.VertexCount; ++to) {
      graph.MouseTime.At(from, to) = NoEdgeTime;
      graph.CatTime.At(from, to) = NoEdgeTime;
    }
  }

  for (std::int64_t edge = 1; edge <= graph.EdgeCount; ++edge) {
    const std::int32_t from = ReadInt(input);
    const std::int32_t to = ReadInt(input);
    const std::int32_t catTime = ReadInt(input);
    const std::int32_t mouseTime = ReadInt(input);
    SkipLine(input);
    CheckIoStatus();
    const auto cat = CheckedNarrow<std::int16_t>(catTime);
    graph.CatTime.At(from, to) = cat;
    const auto mouse = CheckedNarrow<std::int16_t>(mouseTime);
    graph.MouseTime.At(from, to) = mouse;
  }
  return graph;
}

void ComputeCatDistances(TestGraph& graph) {
  TimeMatrix& time = graph.CatTime;
  const std::int32_t n = graph.VertexCount;
  for (std::int64_t k = 1; k <= n; ++k) {
    for (std::int64_t i = 1; i <= n; ++i) {
      for (std::int64_t j = 1; j <= n; ++j) {
        const std::int16_t through = CheckedSum16(time.At(i, k), time.At(k, j));
        if (through < time.At(i, j)) time.At(i, j) = through;
      }
    }
  }
}

}  // namespace grader
