#include "grading/contest_file.h"

#include <cstdint>
#include <string_view>

#include "files/checked.h"
#include "files/platform.h"
#include "files/record_file.h"
#include "files/status.h"
#include "files/stop.h"
#include "files/stored_real.h"
#include "files/text_reader.h"
#include "files/text_writer.h"
#include "grading/grade_book.h"
#include "grading/run.h"

namespace grader {
namespace {

constexpr std::string_view ProgramSuffix = ".exe";
constexpr std::size_t DroppedSuffixLength = 4;  // the ".EXE" of the own name, whatever it holds
constexpr std::size_t ProgramRecordSize = 128;

[[noreturn]] void ContestFileMissing() {
  WriteConsoleLine("verseny.dat file does not exist");
  EndRun(1);
}

// Reads one count of an entry (T or R) and its line.
std::int16_t ReadCount(TextReader& contest) {
  const auto count = CheckedNarrow<std::int16_t>(ReadInt(contest));
  SkipLine(contest);
  CheckIoStatus();
  return count;
}

// Takes an entry into the grade book when its name is the task's. Only the
// cells the entry reaches change, so cells set only by an earlier entry of
// the same task keep their values.
void TakeEntry(const ContestEntry& entry) {
  GradeBook& book = Book();
  if (UpperCase(entry.Name) != book.TaskName) return;
  book.TaskName = entry.Name;
  book.TimeLimit = entry.TimeLimit;
  book.TestCount = entry.TestCount;
  book.RowCount = entry.RowCount;
  for (int row = 1; row <= entry.RowCount; ++row) {
    for (int test = 1; test <= entry.TestCount; ++test) {
      book.PointTable.At(row, test) = entry.Points.At(row, test);
      book.ResultTable.At(row, test) = 0;
      book.MessageTable.At(row, test).Assign({});
      book.TestTimes.At(test) = -1;
    }
  }
}

}  // namespace

std::int16_t ReadEntryCount(TextReader& contest) {
  return ReadCount(contest);
}

void ReadContestEntry(TextReader& contest, ContestEntry& entry) {
  entry.Name = ReadLineText(contest, TextCapacity);
  SkipLine(contest);
  CheckIoStatus();
  entry.TimeLimit = ToStoredReal(ReadReal(contest));
  SkipLine(contest);
  CheckIoStatus();
  entry.TestCount = ReadCount(contest);
  entry.RowCount = ReadCount(contest);
  for (int row = 1; row <= entry.RowCount; ++row) {
    for (int test = 1; test <= entry.TestCount; ++test) {
      const auto point = CheckedNarrow<std::int16_t>(ReadInt(contest));
      entry.Points.At(row, test) = point;
      CheckIoStatus();
    }
    SkipLine(contest);  // also for a row of no tests: each row takes one line
    CheckIoStatus();
  }
}

void LoadContestFile() {
  GradeBook& book = Book();
  const Text path(platform::OwnPath());
  if (path.WasCut()) ContestFileMissing();  // a cut path would name other data

  const std::size_t fileStart = path.View().find_last_of('\\') + 1;  // 0 without any "\"
  book.DataDir = path.View().substr(0, fileStart);
  const std::string_view file = path.View().substr(fileStart);
  book.TaskName = UpperCase(
      file.size() > DroppedSuffixLength ? file.substr(0, file.size() - DroppedSuffixLength) : "");

  TextReader contest;
  Text contestName = book.DataDir;
  contestName.Append(ContestFileName);
  OpenTextFile(contest, contestName);
  if (TakeIoStatus() != 0) ContestFileMissing();

  const std::int16_t entries = ReadEntryCount(contest);
  for (int count = 1; count <= entries; ++count) {
    ContestEntry entry;
    ReadContestEntry(contest, entry);
    TakeEntry(entry);
  }
  CloseTextFile(contest);
  CheckIoStatus();

  RecordFile program;
  Text programName = book.TaskName;
  programName.Append(ProgramSuffix);
  OpenRecordFile(program, programName, ProgramRecordSize);
  if (TakeIoStatus() != 0) {
    book.MessageTable.At(1, 1).Assign(NoProgramMessage);
    FinishGrading();
  }
  CloseRecordFile(program);
  CheckIoStatus();

  book.CurrentTest = 0;
}

}  // namespace grader
