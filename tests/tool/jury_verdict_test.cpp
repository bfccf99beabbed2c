// What a jury's program got on its tests, and whether that is the verdict
// it is filed under: the rules beneath gradkit verify, on cases a real run
// seldom gives (partial marks, a kill for wall time, a memory kill).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/verify/jury_verdict.h"

namespace grader::testing {
namespace {

using tool::Expected;
using tool::TestFacts;
using tool::VerdictKind;

// The baseline: a clean exit with full marks. The cases below change only the fields they are
// about; Signal and KilledBy keep their defaults here.
TestFacts Correct() {
  TestFacts test;
  test.Id = "1";
  test.Verdict = VerdictKind::Correct;
  test.FullMarks = true;
  test.ExitCode = 0;
  return test;
}

TEST(JuryVerdict, EachFolderTakesWhatItNamesAndNothingElse) {
  // A correct verdict without full marks meets none of the four folders and is reported as partly
  // correct.
  TestFacts partial = Correct();
  partial.FullMarks = false;
  TestFacts wrong = Correct();
  wrong.Verdict = VerdictKind::Wrong;
  wrong.FullMarks = false;
  TestFacts wall = Correct();
  wall.Verdict = VerdictKind::Correct;  // a kill for wall time the grader did not see
  // A process ended by a signal has no exit code. The wall and memory cases share signal 9, so
  // KilledBy tells them apart: wall gives time_limit_exceeded, memory gives run_time_error.
  wall.ExitCode.reset();
  wall.Signal = 9;
  wall.KilledBy = "wall";
  TestFacts memory = Correct();
  memory.Verdict = VerdictKind::NoOutput;
  memory.FullMarks = false;
  memory.ExitCode.reset();
  memory.Signal = 9;
  memory.KilledBy = "memory";
  // The verdict is the same as in the memory case, but the exit code stays 0, so this counts as a
  // wrong answer and not as a run-time error.
  TestFacts silent = Correct();
  silent.Verdict = VerdictKind::NoOutput;
  silent.FullMarks = false;
  const struct {
    const char* Name;
    std::vector<TestFacts> Tests;
    // Whether each folder takes the tests. A time limit outweighs a wrong answer: {wrong, wall}
    // meets TimeLimitExceeded and not WrongAnswer, though Got lists both.
    bool Accepted, WrongAnswer, TimeLimit, RunTimeError;
    std::vector<std::string> Got;
  } cases[] = {
      {"correct", {Correct(), Correct()}, true, false, false, false, {"accepted"}},
      {"partial marks", {Correct(), partial}, false, false, false, false, {"partly correct"}},
      {"a wrong answer", {Correct(), wrong}, false, true, false, false, {"wrong_answer"}},
      {"no answer from a clean exit", {silent}, false, true, false, false, {"wrong_answer"}},
      {"killed for wall time",
       {Correct(), wall},
       false,
       false,
       true,
       false,
       {"time_limit_exceeded"}},
      {"wrong and over the limit",
       {wrong, wall},
       false,
       false,
       true,
       false,
       {"wrong_answer", "time_limit_exceeded"}},
      {"killed for memory", {memory}, false, false, false, true, {"run_time_error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const tool::Outcome outcome = tool::OutcomeOf(c.Tests);
    EXPECT_EQ(tool::Meets(Expected::Accepted, outcome), c.Accepted);
    EXPECT_EQ(tool::Meets(Expected::WrongAnswer, outcome), c.WrongAnswer);
    EXPECT_EQ(tool::Meets(Expected::TimeLimitExceeded, outcome), c.TimeLimit);
    EXPECT_EQ(tool::Meets(Expected::RunTimeError, outcome), c.RunTimeError);
    EXPECT_EQ(tool::GotNames(outcome), c.Got);
  }
}

TEST(JuryVerdict, TheFoldersAreNamedByTheirVerdicts) {
  for (const Expected expected : {Expected::Accepted, Expected::WrongAnswer,
                                  Expected::TimeLimitExceeded, Expected::RunTimeError}) {
    EXPECT_EQ(tool::ExpectedFromName(tool::ExpectedName(expected)), expected);
  }
  // Names must match exactly: a capital, a trailing space, a short form or a hyphen for the
  // underscore gives nullopt, not the nearest folder.
  for (const char* other : {"Accepted", "accepted ", "", "tle", "wrong-answer"}) {
    EXPECT_EQ(tool::ExpectedFromName(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace grader::testing
