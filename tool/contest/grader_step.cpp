/*
 * Runs pieces of the grader inside this process and hands their results back as plain values.
 * ReadContestData and GraderTestFiles each pass their work as a closure to RunGraderStep, which
 * catches the grader's RunEnd, so a stop leaves in place whatever the closure had stored by then.
 * The I/O status is pending state shared with the reader, so a step clears it before and after.
 */
#include "tool/contest/grader_step.h"

#include <mutex>

#include "files/platform.h"
#include "files/status.h"
#include "files/stop.h"
#include "files/text_file.h"
#include "files/text_writer.h"
#include "grading/grade_book.h"
#include "grading/test_preparation.h"

namespace grader::tool {

StepOutcome RunGraderStep(const std::function<void()>& step) {
  // No handle: the stop line and console lines of the grader go nowhere.
  BindConsole(-1);
  TakeIoStatus();
  StepOutcome outcome;
  try {
    step();
  } catch (const RunEnd& end) {
    // RunEnd alone is caught; another exception goes on to the caller and skips the clearing
    // below.
    outcome.Ended = true;
    outcome.ExitCode = end.ExitCode;
  }
  TakeIoStatus();
  return outcome;
}

Text DataFileName(const std::filesystem::path& dataDir, std::string_view file) {
  std::string name = std::filesystem::absolute(dataDir).lexically_normal().string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  // A root directory is already just "\" here and must not get a second one.
  if (name.empty() || name.back() != '\\') name.push_back('\\');
  Text text(name);
  text.Append(file);
  return text;
}

ContestRead ReadContestData(const std::filesystem::path& dataDir) {
  ContestRead contest;
  TextReader reader;
  contest.Stop = RunGraderStep([&] {
    OpenTextFile(reader, DataFileName(dataDir, ContestFileName));
    contest.OpenStatus = TakeIoStatus();
    if (contest.OpenStatus != 0) return;
    contest.Opened = true;
    contest.EntryCount = ReadEntryCount(reader);
    for (int count = 1; count <= contest.EntryCount; ++count) {
      ContestEntry entry;
      // Stored before the entry is read, so a stop inside an entry leaves EntryOffsets one longer
      // than Entries.
      contest.EntryOffsets.push_back(ReaderOffset(reader));
      ReadContestEntry(reader, entry);
      contest.Entries.push_back(entry);
    }
  });
  contest.StopOffset = ReaderOffset(reader);
  return contest;
}

const ContestEntry* FindTaskEntry(const ContestRead& contest, std::string_view task) {
  Text taskName = UpperCase(Text(task));
  const ContestEntry* found = nullptr;
  for (const ContestEntry& entry : contest.Entries) {
    if (UpperCase(entry.Name) == taskName) {
      // Later entries are compared with this spelling: after "Cat" matches, a later "CAT" does
      // not.
      taskName = entry.Name;
      found = &entry;
    }
  }
  return found;
}

}  // namespace grader::tool

namespace grader::tool {

GraderFiles GraderTestFiles(const std::filesystem::path& dataDir, std::string_view task, int test) {
  // The grader's one grade book holds the names.
  static std::mutex bookLock;
  const std::lock_guard<std::mutex> lock(bookLock);
  RunGraderStep([&] {
    ResetGradeBook();
    GradeBook& book = Book();
    book.DataDir = DataFileName(dataDir, "");
    book.TaskName.Assign(task);
    book.CurrentTest = static_cast<std::int16_t>(test - 1);
    // The preparation names every file of the test before it opens one;
    // what its opens then find in the tool's working directory is dropped.
    PrepareTest();
  });
  const GradeBook& book = Book();
  // The names are copied out under the lock, before the reset below clears the shared book.
  GraderFiles files;
  files.Input = platform::ResolveName(book.TestInputName.View());
  files.Output = std::string(book.ContestantOutputName.View());
  files.TimeRecord = std::string(book.TimeFileName.View());
  RunGraderStep(ResetGradeBook);
  return files;
}

}  // namespace grader::tool
