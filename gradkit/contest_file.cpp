#include "gradkit/contest_file.h"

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
#include "gradkit/grade_book.h"
#include "gradkit/run.h"

namespace grader {
namespace {

constexpr std::string_view ContestFileName = "verseny.dat";
constexpr std::string_view ProgramSuffix = ".exe";
constexpr std::size_t DroppedSuffixLength = 4;  // the ".EXE" of the own name, whatever it holds
constexpr std::size_t ProgramRecordSize = 128;
constexpr std::string_view NoProgramMessage = "HIBA: nincs EXE \xE1llom\xE1ny!";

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

// Reads one entry. The grader's own entry fills the grade book; any other
// goes through the same reads and checks into scratch storage.
void ReadEntry(TextReader& contest) {
  GradeBook& book = Book();
  const Text name = ReadLineText(contest, TextCapacity);
  SkipLine(contest);
  CheckIoStatus();
  const bool ours = UpperCase(name) == book.TaskName;
  if (ours) book.TaskName = name;

  const StoredReal timeLimit = ToStoredReal(ReadReal(contest));
  SkipLine(contest);
  CheckIoStatus();
  const std::int16_t tests = ReadCount(contest);
  const std::int16_t rows = ReadCount(contest);
  if (ours) {
    book.TimeLimit = timeLimit;
    book.TestCount = tests;
    book.RowCount = rows;
  }

  BookTable<std::int16_t> scratch;
  BookTable<std::int16_t>& points = ours ? book.PointTable : scratch;
  for (int row = 1; row <= rows; ++row) {
    for (int test = 1; test <= tests; ++test) {
      const auto point = CheckedNarrow<std::int16_t>(ReadInt(contest));
      points.At(row, test) = point;
      if (ours) {
        book.ResultTable.At(row, test) = 0;
        book.MessageTable.At(row, test).Assign({});
        book.TestTimes.At(test) = -1;
      }
      CheckIoStatus();
    }
    SkipLine(contest);  // also for a row of no tests: each row takes one line
    CheckIoStatus();
  }
}

}  // namespace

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

  const auto entries = CheckedNarrow<std::int16_t>(ReadInt(contest));
  SkipLine(contest);
  CheckIoStatus();
  for (int entry = 1; entry <= entries; ++entry) ReadEntry(contest);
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
