// The grader's judging of one answer, run in-process on files of the tool's
// choosing: the grade book is set up for one test, and the verdict is read
// back from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checker/test_graph.h"
#include "files/text.h"
#include "tool/contest/grader_step.h"

namespace grader::tool {

struct JudgeOutcome {
  StepOutcome Step;         // a stop of the grader while judging
  std::string Message;      // row 1 of the test afterwards, byte for byte
  std::int16_t Result = 0;  // the result of row 1 afterwards
};

// The whole checking of test `test` (CheckTest): the test input, the expected
// output and a contestant output, by the names the grader opens.
JudgeOutcome RunCheckTest(int test, const Text& input, const Text& expected,
                          const Text& contestant);

// Only the answer's judging (JudgeAnswer) on a graph already read.
JudgeOutcome RunJudgeAnswer(const TestGraph& graph, int test, const Text& expected,
                            const Text& contestant);

// True when `message` is one of the grader's verdict texts.
bool IsVerdict(std::string_view message);

// What a verdict text says, in a few English words.
std::string_view VerdictMeaning(std::string_view message);

// The correct verdict's text.
std::string_view CorrectVerdict();

}  // namespace grader::tool
