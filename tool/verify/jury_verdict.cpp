/*
 * Judges a jury program from the facts of its tests. OutcomeOf sorts the test ids into wrong, over
 * and crashed with three predicates, Meets compares that with the verdict the program is filed
 * under, and GotNames and OutcomeText put it into words. WrongAnswer relies on the other two
 * predicates, so a change to either can move tests between the lists.
 */
#include "tool/verify/jury_verdict.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace grader::tool {
namespace {

std::string TestsText(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
  return fmt::format("{} {}", ids.size() == 1 ? "test" : "tests", joined);
}

}  // namespace

std::string_view ExpectedName(Expected expected) {
  // Indexes the table by the enumerator's value, so Expected and ExpectedNames must keep the same
  // order; ExpectedFromName turns a position back the same way.
  return ExpectedNames[static_cast<int>(expected)];
}

std::optional<Expected> ExpectedFromName(std::string_view name) {
  const auto* found = std::find(std::begin(ExpectedNames), std::end(ExpectedNames), name);
  if (found == std::end(ExpectedNames)) return std::nullopt;
  return static_cast<Expected>(found - std::begin(ExpectedNames));
}

bool OverLimit(const TestFacts& test) {
  return test.Verdict == VerdictKind::TimeLimit || test.KilledBy == "cpu" ||
         test.KilledBy == "wall";
}

bool Crashed(const TestFacts& test) {
  // Checked first, so that the signal that may end a run killed for time does not count as a crash
  // too.
  if (test.KilledBy == "cpu" || test.KilledBy == "wall") return false;
  return test.Signal.has_value() || (test.ExitCode.has_value() && *test.ExitCode != 0);
}

bool WrongAnswer(const TestFacts& test) {
  if (OverLimit(test) || Crashed(test)) return false;
  return test.Verdict == VerdictKind::Wrong || test.Verdict == VerdictKind::NoOutput;
}

Outcome OutcomeOf(const std::vector<TestFacts>& tests) {
  Outcome outcome;
  outcome.Accepted = std::all_of(tests.begin(), tests.end(), [](const TestFacts& test) {
    return test.FullMarks && test.Verdict == VerdictKind::Correct;
  });
  for (const TestFacts& test : tests) {
    if (WrongAnswer(test)) outcome.Wrong.push_back(test.Id);
    // One test can be in both Over and Crashes: a time-limit verdict with exit code 1 and no kill
    // for time is.
    if (OverLimit(test)) outcome.Over.push_back(test.Id);
    if (Crashed(test)) outcome.Crashes.push_back(test.Id);
  }
  // A run over the limit is never accepted, whatever its answer.
  outcome.Accepted = outcome.Accepted && outcome.Over.empty();
  return outcome;
}

bool Meets(Expected expected, const Outcome& outcome) {
  switch (expected) {
    case Expected::Accepted:
      return outcome.Accepted;
    case Expected::WrongAnswer:
      // Wrong on test 3 and over on test e fails here but meets time_limit_exceeded, which asks
      // only for one test over.
      return !outcome.Wrong.empty() && outcome.Over.empty();
    case Expected::TimeLimitExceeded:
      return !outcome.Over.empty();
    case Expected::RunTimeError:
      return !outcome.Crashes.empty();
  }
  return false;
}

std::vector<std::string> GotNames(const Outcome& outcome) {
  std::vector<std::string> names;
  if (outcome.Accepted) names.emplace_back(ExpectedName(Expected::Accepted));
  if (!outcome.Wrong.empty()) names.emplace_back(ExpectedName(Expected::WrongAnswer));
  if (!outcome.Over.empty()) names.emplace_back(ExpectedName(Expected::TimeLimitExceeded));
  if (!outcome.Crashes.empty()) names.emplace_back(ExpectedName(Expected::RunTimeError));
  // Reached when no test was wrong, over or crashed, yet some test lacked full marks or a correct
  // verdict.
  if (names.empty()) names.emplace_back("partly correct");
  return names;
}

std::string OutcomeText(const Outcome& outcome) {
  std::vector<std::string> parts;
  if (outcome.Accepted) parts.emplace_back("full marks on every test");
  if (!outcome.Wrong.empty()) parts.push_back("a wrong answer on " + TestsText(outcome.Wrong));
  if (!outcome.Over.empty()) parts.push_back("over the time limit on " + TestsText(outcome.Over));
  if (!outcome.Crashes.empty()) parts.push_back("crashed on " + TestsText(outcome.Crashes));
  if (parts.empty()) return "not full marks on every test";
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace grader::tool
