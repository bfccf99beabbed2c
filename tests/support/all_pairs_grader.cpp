// The grader with the all-pairs step before every judgement: the reference
// that the grader's own choice of the cat's times must equal in grade file,
// console and exit code.
#include "checker/answer.h"
#include "checker/test_graph.h"
#include "files/platform.h"
#include "files/stop.h"
#include "grading/grade_book.h"
#include "grading/run.h"

namespace {

void CheckTestAllPairs() {
  grader::GradeBook& book = grader::Book();
  grader::TestGraph graph = grader::ReadTestGraph(book.TestInput);
  grader::ComputeCatDistances(graph);
  grader::JudgeAnswer(graph, book.ExpectedOutput, book.ContestantOutput);
}

}  // namespace

int main(int argc, char** argv) {
  grader::platform::IgnoreWriteSignals();
  grader::platform::RecordStartPath(argc > 0 ? argv[0] : nullptr);
  try {
    grader::RunGrading(CheckTestAllPairs);
  } catch (const grader::RunEnd& end) {
    return end.ExitCode;
  }
}
