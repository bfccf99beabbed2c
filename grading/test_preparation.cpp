/*
 * Moves the shared grade book from one test to the next and decides whether the task checker gets
 * to judge it. PrepareTest builds the file names, reads the time record, applies the limit and
 * opens the three text files, and the first obstacle stores a verdict and returns false. Files
 * opened before such a return stay open until CloseTestFiles runs, at the next PrepareTest or at
 * the end of the grading.
 */
#include "grading/test_preparation.h"

#include <array>
#include <cstdint>

#include "files/checked.h"
#include "files/record_file.h"
#include "files/status.h"
#include "files/text_file.h"
#include "files/text_writer.h"
#include "grading/grade_book.h"

namespace grader {
namespace {

constexpr std::int32_t NoStatusTime = 999;    // recorded when the runner's status value is negative
// 5 x 18.2 = 91, a whole number that double holds exactly, which 18.2 is not.
constexpr double SecondsPerFiveTicks = 91.0;  // the timer counts 18.2 ticks a second

// The verdict of a test that cannot be checked, in row 1.
void StoreVerdict(std::string_view text) {
  GradeBook& book = Book();
  book.MessageTable.At(1, book.CurrentTest).Assign(text);
}

Text NameOf(const Text& directory, const Text& task, std::string_view extension, const Text& id) {
  Text name = directory;
  name.Append(task);
  name.Append(extension);
  name.Append(id);
  return name;
}

}  // namespace

std::int32_t TimeRecordValue(const std::array<unsigned char, TimeRecordSize>& bytes) {
  // The bytes are widened to unsigned before shifting, so a high top byte cannot overflow a signed
  // int; four bytes of 0xFF give -1.
  const std::uint32_t bits =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return static_cast<std::int32_t>(bits);
}

bool WithinTimeLimit(std::int64_t ticks, const StoredReal& limit) {
  // With a limit of 10, 182 ticks give 910 / 91 = 10 and pass, while 183 give about 10.05 and
  // fail.
  const double seconds = static_cast<double>(ticks) * 5.0 / SecondsPerFiveTicks;
  return seconds <= limit.Value;
}

bool PrepareTest() {
  GradeBook& book = Book();
  // CurrentTest is 0 until the first test is prepared, so there is nothing to close yet.
  if (book.CurrentTest > 0) CloseTestFiles();
  book.CurrentTest = CheckedSum16(book.CurrentTest, 1);
  book.TestId.Assign(TestIdChars.substr(CheckedIndex(book.CurrentTest, TestIdChars.size()), 1));

  Text dataDirectory = book.DataDir;
  dataDirectory.Append("\\");
  const Text workingDirectory;
  // The expected and the contestant's output share one file name, and only the directory tells
  // them apart.
  book.TestInputName = NameOf(dataDirectory, book.TaskName, ".be", book.TestId);
  book.ExpectedOutputName = NameOf(dataDirectory, book.TaskName, ".ki", book.TestId);
  book.ContestantOutputName = NameOf(workingDirectory, book.TaskName, ".ki", book.TestId);
  book.TimeFileName = NameOf(workingDirectory, book.TaskName, ".st", book.TestId);

  OpenRecordFile(book.TimeFile, book.TimeFileName, TimeRecordSize);
  if (TakeIoStatus() != 0) {
    WriteConsoleLine("Gradkit error: Time file not found");
    StoreVerdict(TimeFileMissingVerdict);
    return false;
  }
  std::array<unsigned char, TimeRecordSize> runTime{};
  std::array<unsigned char, TimeRecordSize> statusValue{};
  ReadRecord(book.TimeFile, runTime.data());
  ReadRecord(book.TimeFile, statusValue.data());
  CheckIoStatus();
  const std::int32_t ticks = TimeRecordValue(runTime);
  // Stored before the limit is applied, so a test that ran over still reports its time. A negative
  // status changes only this reported value; the limit is judged on the ticks read.
  book.TestTimes.At(book.CurrentTest) = TimeRecordValue(statusValue) < 0 ? NoStatusTime : ticks;

  if (!WithinTimeLimit(ticks, book.TimeLimit)) {
    StoreVerdict(TimeLimitVerdict);
    return false;
  }

  // Opened ahead of the task's own files, so a missing contestant output decides the verdict even
  // when the test input is missing too.
  OpenTextFile(book.ContestantOutput, book.ContestantOutputName);
  if (TakeIoStatus() != 0) {
    StoreVerdict(NoOutputVerdict);
    return false;
  }
  OpenTextFile(book.TestInput, book.TestInputName);
  if (TakeIoStatus() != 0) {
    WriteConsoleLine("Gradkit error:Test input not found");
    StoreVerdict(TestInputMissingVerdict);
    return false;
  }
  OpenTextFile(book.ExpectedOutput, book.ExpectedOutputName);
  if (TakeIoStatus() != 0) {
    WriteConsoleLine("Gradkit error:Test outpout not found");
    StoreVerdict(TestOutputMissingVerdict);
    return false;
  }
  return true;
}

void CloseTestFiles() {
  GradeBook& book = Book();
  // After an early return some of these files were not opened for this test; taking the status
  // after each close keeps a failed one from stopping the run at a later check.
  CloseRecordFile(book.TimeFile);
  TakeIoStatus();
  CloseTextFile(book.ContestantOutput);
  TakeIoStatus();
  CloseTextFile(book.TestInput);
  TakeIoStatus();
  CloseTextFile(book.ExpectedOutput);
  TakeIoStatus();
}

}  // namespace grader
