/*
 * Runs the grader's own judging on given files and hands back its verdict as a value. Both entry
 * points go through RunOnBook, which resets the global grade book, fills it for one test, judges
 * inside a grader step and resets it again. Since the book is shared state, anything a caller had
 * in it is lost, and two runs must not overlap.
 */
#include "tool/data/judge.h"

#include <algorithm>
#include <array>

#include "checker/answer.h"
#include "files/checked.h"
#include "files/status.h"
#include "files/text_file.h"
#include "grading/grade_book.h"

namespace grader::tool {
namespace {

constexpr std::int16_t VerdictRow = 1;

// Runs parallel to VerdictTexts: VerdictMeaning uses the index found there to pick the text here,
// so both must keep the same order.
constexpr std::array<std::string_view, VerdictTexts.size()> Meanings = {
    "output format error",
    "claims a path where there is none",
    "misses the path that exists, or starts elsewhere",
    "wrong vertex number",
    "the cat catches the mouse",
    "the path does not end at a hole",
    "correct",
};

// Sets up the grade book for test `test` with an empty verdict, opens the
// readers and runs `judge` on them.
template <typename Judge>
JudgeOutcome RunOnBook(int test, const Text* input, const Text& expected, const Text& contestant,
                       Judge judge) {
  ResetGradeBook();
  GradeBook& book = Book();
  JudgeOutcome outcome;
  // The setup runs inside the step as well, so a stop while opening a file is recorded in Step
  // just like a stop while judging.
  outcome.Step = RunGraderStep([&] {
    book.CurrentTest = CheckedNarrow<std::int16_t>(test);
    book.TestCount = book.CurrentTest;
    book.RowCount = VerdictRow;
    // RunJudgeAnswer passes null, as its graph is already read; TestInput is then left unopened.
    if (input != nullptr) {
      OpenTextFile(book.TestInput, *input);
      CheckIoStatus();
    }
    OpenTextFile(book.ExpectedOutput, expected);
    CheckIoStatus();
    OpenTextFile(book.ContestantOutput, contestant);
    CheckIoStatus();
    judge(book);
  });
  // Must be read before the reset below. It is read even when the step was stopped, so callers
  // look at Step.Ended before they rely on the verdict.
  outcome.Message = book.MessageTable.At(VerdictRow, test).View();
  outcome.Result = book.ResultTable.At(VerdictRow, test);
  ResetGradeBook();
  return outcome;
}

}  // namespace

JudgeOutcome RunCheckTest(int test, const Text& input, const Text& expected,
                          const Text& contestant) {
  return RunOnBook(test, &input, expected, contestant, [](GradeBook&) { CheckTest(); });
}

JudgeOutcome RunJudgeAnswer(const TestGraph& graph, int test, const Text& expected,
                            const Text& contestant) {
  return RunOnBook(test, nullptr, expected, contestant, [&graph](GradeBook& book) {
    JudgeAnswer(graph, book.ExpectedOutput, book.ContestantOutput);
  });
}

bool IsVerdict(std::string_view message) {
  return std::find(VerdictTexts.begin(), VerdictTexts.end(), message) != VerdictTexts.end();
}

std::string_view VerdictMeaning(std::string_view message) {
  const auto at = std::find(VerdictTexts.begin(), VerdictTexts.end(), message);
  // An empty message is told apart from one that has text but matches none of the verdicts.
  if (at == VerdictTexts.end()) return message.empty() ? "no verdict" : "not a verdict";
  return Meanings.at(static_cast<std::size_t>(at - VerdictTexts.begin()));
}

std::string_view CorrectVerdict() {
  return VerdictTexts[static_cast<std::size_t>(Verdict::Correct)];
}

}  // namespace grader::tool
