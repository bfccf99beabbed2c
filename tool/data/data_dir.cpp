/*
 * Drives the check of a data directory into one CheckReport: the contest file is read once, then
 * each task's entry sets how many tests are walked, and each test's two files are located, loaded,
 * checked and unloaded in turn. The DataFile records outlive their bytes, because the checks
 * across a task's whole set need only names and digests. CurrentTask is set before each task is
 * checked and cleared before the closing note. A separate entry point lists the tasks whose grader
 * program lies in the directory.
 */
#include "tool/data/data_dir.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/text.h"
#include "grading/test_preparation.h"
#include "tool/contest/grader_location.h"
#include "tool/contest/grader_step.h"
#include "tool/data/answer.h"
#include "tool/data/contest.h"
#include "tool/data/files.h"
#include "tool/data/junk.h"
#include "tool/data/lines.h"
#include "tool/data/search.h"
#include "tool/data/test_input.h"

namespace grader::tool {
namespace {

// What the summary line of a test tells besides its counts.
std::string TestOutline(int test, const DataFile& input, bool found, const InputCheck& check,
                        bool searched, const SearchResult& search) {
  std::string text = fmt::format("test {} ({})", test, Printable(input.Name));
  if (!found) return text + ": not checked further";
  // Counts the grader never read are not shown as if it had.
  std::vector<std::string> parts;
  if (check.CountsKnown) {
    parts.push_back(fmt::format("N = {}, M = {}{}", check.VertexCount, check.EdgeCount,
                                check.LinesBroken ? " as the grader reads it" : ""));
  }
  if (check.Stop != 0) {
    parts.push_back(fmt::format("the grader stops with {} {}", check.Stop,
                                check.StopInDistances ? "in its distance step" : "reading it"));
  }
  if (check.LinesBroken) parts.push_back("its line ends make the grader read other lines");
  if (!searched) parts.push_back("not judged");
  text += ": ";
  for (std::size_t p = 0; p < parts.size(); ++p) text += (p == 0 ? "" : ", ") + parts[p];
  // Without a search, `search` still holds its defaults, so its Exists must not be shown as a
  // verdict on the graph.
  if (!searched) return text;
  if (!search.Exists) return text + ", no accepted mouse path";
  return text + fmt::format(", the mouse escapes: {}", DescribePath(search.Path));
}

// `test` counts from 1 and must have a character in TestIdChars, since the index is not checked
// here; CheckTask keeps it within 1..TestsToCheck. Test 1 takes character 0, and the name is
// always four bytes longer than the task's, which CheckExtraFiles relies on.
std::string TestFileName(const ContestEntry& task, std::string_view kind, int test) {
  std::string name(task.Name.View());
  name += kind;
  name += TestIdChars[static_cast<std::size_t>(test - 1)];
  return name;
}

// Checks the tests of one task of the contest file checked before.
TaskSummary CheckTask(CheckReport& report, const std::filesystem::path& dataDir,
                      const ContestFileCheck& file, const std::string& task,
                      const std::filesystem::path& scratchDir, CheckDepth depth) {
  TaskSummary summary;
  summary.Task = task;
  const ContestCheck contest = CheckTaskEntry(report, file, task);
  // Set before the early return, so that a task without a usable entry still has its heading;
  // otherwise the entry's own spelling replaces it below.
  summary.Overall = fmt::format("task {}", Printable(task));
  if (!contest.HasTask) return summary;
  summary.Tests = contest.TestsToCheck;
  summary.Overall = fmt::format("task {}, {} test{}", Printable(contest.Task.Name.View()),
                                contest.TestsToCheck, contest.TestsToCheck == 1 ? "" : "s");

  std::vector<DataFile> inputs;
  std::vector<DataFile> answers;
  // Collects the names the grader reads, as they were found, so that CheckExtraFiles can pass over
  // exactly these.
  std::vector<std::string> read = {file.File.Name};
  std::vector<std::string> outlines;
  for (int test = 1; test <= contest.TestsToCheck; ++test) {
    DataFile input = LocateDataFile(dataDir, TestFileName(contest.Task, ".be", test));
    DataFile expected = LocateDataFile(dataDir, TestFileName(contest.Task, ".ki", test));
    // Names found in another case are noted once for the task, below.
    const bool haveInput = CheckLocation(report, input, test, "test input", false);
    const bool haveExpected = CheckLocation(report, expected, test, "expected output", false);
    read.push_back(input.Name);
    read.push_back(expected.Name);

    InputCheck check;
    SearchResult search;
    bool searched = false;
    // One file's bytes in memory at a time.
    const bool inputRead = haveInput && LoadDataFile(report, input, test, "test input");
    if (inputRead) {
      // The line ends come first because CheckTestInput needs their result. The second reading is
      // passed as a callback, so CheckLineEnds decides whether it is run at all.
      const bool linesBroken =
          CheckLineEnds(report, input.Name, input.Bytes, TextRole::TestInput, test,
                        [&] { return ReadsAsItsLinesShow(input, scratchDir); });
      check = CheckTestInput(report, input, test, linesBroken);
      // From here on the input is known by check.Graph and its digest, which unloading leaves in
      // place.
      UnloadDataFile(input);
    }
    const bool expectedRead =
        haveExpected && LoadDataFile(report, expected, test, "expected output");
    if (expectedRead) {
      // This needs nothing from the input, so it is done even when the test cannot be judged.
      CheckLineEnds(report, expected.Name, expected.Bytes, TextRole::ExpectedOutput, test);
    }
    if (inputRead && check.Judgeable) {
      search = FindMousePath(check.Graph);
      searched = true;
      if (expectedRead) {
        const AnswerState answer = CheckExpectedOutput(report, expected, test, check, search);
        // The junk runs need no loaded answer, so its memory is given back before them. The unload
        // further down serves the paths that skip this one; doing it twice does no harm.
        UnloadDataFile(expected);
        if (answer != AnswerState::Unreadable && depth == CheckDepth::Full) {
          CheckJunk(report, input, expected, test, check, search, answer == AnswerState::Agrees,
                    scratchDir);
        }
      }
    }
    UnloadDataFile(expected);
    outlines.push_back(TestOutline(test, input, inputRead, check, searched, search));
    // Each test adds one element to both lists, found or not, because CheckSameFiles takes element
    // t as test t + 1. The moves must follow TestOutline, which still reads the input's name.
    inputs.push_back(std::move(input));
    answers.push_back(std::move(expected));
  }
  std::vector<DataFile> testFiles;
  // Input and answer alternate, so the few names that NoteNameCases shows come from the first
  // tests: with all in another case, both files of tests 1 and 2. The bytes are already unloaded,
  // so these copies are small.
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    testFiles.push_back(inputs[t]);
    testFiles.push_back(answers[t]);
  }
  NoteNameCases(report, file.File.Name, contest.EntryLine, testFiles);
  CheckSameFiles(report, inputs, answers);
  CheckExtraFiles(report, dataDir, contest.Task.Name.View(), contest.TestsToCheck, read);
  summary.TestSummaries = std::move(outlines);
  return summary;
}

// Where the grader reads past a lone LF, the way out: one note after all.
void PointToTheFix(CheckReport& report) {
  for (const Finding& finding : report.Findings) {
    if (finding.Code != CheckCode::LineEnds || finding.Level != Severity::Error) continue;
    Report(report, Severity::Note, CheckCode::LineEnds, finding.File, std::nullopt, 0,
           "gradkit check DATA_DIR --fix-line-ends OUT_DIR writes a copy of the data with CR LF "
           "line ends into OUT_DIR and checks the copy");
    return;
  }
}

}  // namespace

CheckReport CheckDataDir(const std::filesystem::path& dataDir,
                         const std::vector<std::string>& tasks,
                         const std::filesystem::path& scratchDir, CheckDepth depth) {
  CheckReport report;
  const ContestFileCheck file = CheckContestFile(report, dataDir, tasks, scratchDir);
  for (const std::string& task : tasks) {
    report.CurrentTask = task;
    report.Tasks.push_back(CheckTask(report, dataDir, file, task, scratchDir, depth));
  }
  // Cleared so that the closing note, which concerns the whole data directory, is not filed under
  // the last task.
  report.CurrentTask.clear();
  PointToTheFix(report);
  return report;
}

CheckReport CheckDataDir(const std::filesystem::path& dataDir, std::string_view task,
                         const std::filesystem::path& scratchDir) {
  return CheckDataDir(dataDir, std::vector<std::string>{std::string(task)}, scratchDir);
}

std::vector<std::string> PlacedTasks(const std::filesystem::path& dataDir,
                                     const std::filesystem::path& grader) {
  namespace fs = std::filesystem;
  const ContestRead contest = ReadContestData(dataDir);
  std::vector<std::pair<std::size_t, std::string>> found;  // entry index, task
  std::error_code error;
  // The error_code forms do not throw: a directory that cannot be opened or read further ends the
  // loop, and the tasks found up to there are still returned.
  for (fs::directory_iterator it(dataDir, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    // A name of four bytes or fewer would leave no task name, so ".exe" alone is skipped while
    // "a.exe" gives the task "a".
    if (file.size() <= 4 || UpperCase(Text(file.substr(file.size() - 4))).View() != ".EXE") {
      continue;
    }
    if (!IsSameGrader(it->path(), grader)) continue;
    // The task a grader takes from its own name: the name without its last four bytes.
    const std::string task = file.substr(0, file.size() - 4);
    // Two spellings that differ only in case are one task; the first that the directory yields is
    // kept.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const auto& other) {
      return UpperCase(Text(other.second)) == UpperCase(Text(task));
    });
    if (seen) continue;
    const ContestEntry* entry = FindTaskEntry(contest, task);
    // The entry's place in the vector is its sort key. With 3 entries the keys are 0 to 2, and a
    // name without an entry gets 3, which puts it behind them all; equal keys are then ordered by
    // name.
    const std::size_t order = entry == nullptr
                                  ? contest.Entries.size()
                                  : static_cast<std::size_t>(entry - contest.Entries.data());
    found.emplace_back(order, task);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> tasks;
  for (auto& [order, task] : found) tasks.push_back(std::move(task));
  return tasks;
}

}  // namespace grader::tool
