/*
 * Checks the tests of one task in order and gathers the findings and an outline per test in one
 * report. The contest file comes first, because it gives the task's name and the number of tests.
 * Each test then goes through line ends, input, search for a mouse path, expected output and junk
 * outputs, and a stage is skipped when one it depends on failed. The checks across files come
 * last, since they need what the loop collected.
 */
#include "tool/check/data_dir.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "grading/test_preparation.h"
#include "tool/check/answer.h"
#include "tool/check/contest.h"
#include "tool/check/files.h"
#include "tool/check/junk.h"
#include "tool/check/lines.h"
#include "tool/check/search.h"
#include "tool/check/test_input.h"

namespace grader::tool {
namespace {

// What the summary line of a test tells besides its counts.
std::string TestOutline(int test, const DataFile& input, bool found, const InputCheck& check,
                        bool searched, const SearchResult& search) {
  std::string text = fmt::format("test {} ({})", test, input.Name);
  // Each early return stands for a stage the test did not get past, so the counts are read only
  // for an input that was found, and `search` only after it ran.
  if (!found) return text + ": not checked further";
  text += fmt::format(": N = {}, M = {}", check.VertexCount, check.EdgeCount);
  if (!searched) return text + ", not judged";
  if (!search.Exists) return text + ", no accepted mouse path";
  return text + fmt::format(", the mouse escapes: {}", DescribePath(search.Path));
}

// Tests count from 1 and the id characters from 0, so test 10 takes the character at index 9.
// `test` must be at least 1, as 0 would wrap to a huge index.
std::string TestFileName(const ContestEntry& task, std::string_view kind, int test) {
  std::string name(task.Name.View());
  name += kind;
  name += TestIdChars[static_cast<std::size_t>(test - 1)];
  return name;
}

}  // namespace

CheckReport CheckDataDir(const std::filesystem::path& dataDir, std::string_view task,
                         const std::filesystem::path& scratchDir) {
  CheckReport report;
  const ContestCheck contest = CheckContestFile(report, dataDir, task, scratchDir);
  // Stays as it is only when the contest file does not give the task; otherwise it is rebuilt
  // below with the test count.
  report.Overall = fmt::format("task {}", task);
  if (!contest.HasTask) return report;
  report.Tests = contest.TestsToCheck;
  report.Overall = fmt::format("task {}, {} test{}", contest.Task.Name.View(), contest.TestsToCheck,
                               contest.TestsToCheck == 1 ? "" : "s");

  std::vector<DataFile> inputs;
  std::vector<DataFile> answers;
  std::vector<std::string> read = {contest.File.Name};
  std::vector<std::string> outlines;
  for (int test = 1; test <= contest.TestsToCheck; ++test) {
    DataFile input = LocateDataFile(dataDir, TestFileName(contest.Task, ".be", test));
    DataFile expected = LocateDataFile(dataDir, TestFileName(contest.Task, ".ki", test));
    const bool haveInput = CheckLocation(report, input, test, "test input");
    const bool haveExpected = CheckLocation(report, expected, test, "expected output");
    read.push_back(input.Name);
    read.push_back(expected.Name);

    InputCheck check;
    SearchResult search;
    bool searched = false;
    if (haveInput) {
      const bool linesBroken =
          CheckLineEnds(report, input.Name, input.Bytes, TextRole::TestInput, test,
                        [&] { return ReadsAsItsLinesShow(input, scratchDir); });
      check = CheckTestInput(report, input, test, linesBroken);
    }
    if (haveExpected) {
      CheckLineEnds(report, expected.Name, expected.Bytes, TextRole::ExpectedOutput, test);
    }
    if (haveInput && check.Judgeable) {
      search = FindMousePath(check.Graph);
      searched = true;
      if (haveExpected) {
        const AnswerState answer = CheckExpectedOutput(report, expected, test, check, search);
        // An expected output that disagrees with the search still goes on to the junk check, which
        // learns of it through the flag.
        if (answer != AnswerState::Unreadable) {
          CheckJunk(report, input, expected, test, check, search, answer == AnswerState::Agrees,
                    scratchDir);
        }
      }
    }
    // Must come before the moves below, which empty `input`.
    outlines.push_back(TestOutline(test, input, haveInput, check, searched, search));
    // Missing files are stored too, or the later tests would be reported under wrong numbers.
    inputs.push_back(std::move(input));
    answers.push_back(std::move(expected));
  }
  CheckSameFiles(report, inputs, answers);
  CheckExtraFiles(report, dataDir, contest.Task.Name.View(), read);

  report.TestSummaries = std::move(outlines);
  return report;
}

}  // namespace grader::tool
