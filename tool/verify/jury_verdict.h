// What a jury's program is meant to get, what it got on each test, and
// whether the two agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/text/verdict_text.h"

namespace grader::tool {

// The verdicts a jury's program may be filed under, by its folder's name.
enum class Expected : std::uint8_t { Accepted, WrongAnswer, TimeLimitExceeded, RunTimeError };

constexpr std::string_view ExpectedNames[] = {"accepted", "wrong_answer", "time_limit_exceeded",
                                              "run_time_error"};

std::string_view ExpectedName(Expected expected);
std::optional<Expected> ExpectedFromName(std::string_view name);

// One test of a jury's program: the grader's verdict and marks, and how the
// run ended by its execution record.
struct TestFacts {
  std::string Id;  // the test's id in file names
  VerdictKind Verdict = VerdictKind::Empty;
  bool FullMarks = false;  // every score row gave the test's points
  double CpuSeconds = 0;
  std::optional<int> ExitCode;
  std::optional<int> Signal;
  std::string KilledBy;  // as the execution record names it; empty when not killed
};

// Over the limit: the grader's time-limit verdict, or a kill for processor
// or wall time.
bool OverLimit(const TestFacts& test);
// Ended by a signal or a non-zero exit, a kill for time being the limit's.
bool Crashed(const TestFacts& test);
// A wrong answer, or none, from a run that neither crashed nor was over the limit.
bool WrongAnswer(const TestFacts& test);

// What a program got over all its tests.
struct Outcome {
  bool Accepted = false;           // full marks and the verdict correct on every test
  std::vector<std::string> Wrong;  // the ids of the tests of each kind
  std::vector<std::string> Over;
  std::vector<std::string> Crashes;
};

Outcome OutcomeOf(const std::vector<TestFacts>& tests);

// accepted: full marks everywhere; wrong_answer: a wrong answer and no test
// over the limit; time_limit_exceeded: some test over it; run_time_error:
// some test crashed.
bool Meets(Expected expected, const Outcome& outcome);

// The names of what it got, in the folders' words (a program may get full
// marks and crash after its answer); "partly correct" when none fits.
std::vector<std::string> GotNames(const Outcome& outcome);

// "a wrong answer on tests 3, 5; over the time limit on test e", or "full
// marks on every test".
std::string OutcomeText(const Outcome& outcome);

}  // namespace grader::tool
