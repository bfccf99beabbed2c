#include "checker/answer.h"

#include "files/status.h"
#include "files/text_reader.h"
#include "grading/grade_book.h"

namespace grader {
namespace {

constexpr std::int16_t VerdictRow = 1;
constexpr std::int16_t CorrectResult = 1;

void StoreVerdict(Verdict verdict) {
  if (verdict == Verdict::Correct) SetTestResult(VerdictRow, CorrectResult);
  SetTestMessage(VerdictRow, VerdictTexts[static_cast<std::size_t>(verdict)]);
}

// Walks the path behind the start vertex, one vertex a step, and tells the
// verdict. The mouse's time is summed exactly, so that no path a contestant
// writes can end the run: a time beyond the 16-bit range is simply caught.
Verdict WalkPath(const TestGraph& graph, TextReader& contestant) {
  std::int32_t current = graph.MouseStart;
  std::int64_t arrivalTime = 0;
  for (;;) {
    const bool pathEnds = AtLineEnd(contestant);
    CheckIoStatus();
    if (pathEnds) break;
    const std::int32_t next = ReadInt(contestant);
    if (TakeIoStatus() != 0) return Verdict::FormatError;
    if (next < 1 || next > graph.VertexCount) return Verdict::WrongVertex;
    arrivalTime += graph.MouseTime.At(current, next);
    if (graph.CatTime.At(graph.CatStart, next) <= arrivalTime) return Verdict::Caught;
    current = next;
  }
  return IsHole(graph, current) ? Verdict::Correct : Verdict::NotAHole;
}

}  // namespace

bool IsHole(const TestGraph& graph, std::int32_t vertex) {
  for (std::int64_t to = 1; to <= graph.VertexCount; ++to) {
    if (graph.CatTime.At(vertex, to) < NoEdgeTime) return false;
  }
  return true;
}

void JudgeAnswer(const TestGraph& graph, TextReader& expected, TextReader& contestant) {
  const std::int32_t expectedAnswer = ReadInt(expected);
  SkipLine(expected);
  CheckIoStatus();

  const std::int32_t answerStart = ReadInt(contestant);
  if (TakeIoStatus() != 0) return StoreVerdict(Verdict::FormatError);
  if (expectedAnswer == 0) {
    return StoreVerdict(answerStart == 0 ? Verdict::Correct : Verdict::NoSolution);
  }
  if (answerStart != graph.MouseStart) return StoreVerdict(Verdict::HasSolution);
  StoreVerdict(WalkPath(graph, contestant));
}

void CheckTest() {
  GradeBook& book = Book();
  TestGraph graph = ReadTestGraph(book.TestInput);
  ComputeCatTimes(graph);
  JudgeAnswer(graph, book.ExpectedOutput, book.ContestantOutput);
}

}  // namespace grader
