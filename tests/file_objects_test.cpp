// File objects and the pending status: opening, creating and closing, what a
// pending status does to reads and writes, record files, and the checked-mode
// stop with its console line.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "files/record_file.h"
#include "files/status.h"
#include "files/stop.h"
#include "files/text_file.h"
#include "files/text_reader.h"
#include "files/text_writer.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

// Reads the file raw, so that CR LF pairs compare exactly. A file that cannot be opened gives the
// same empty string as an empty one.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test starts with nothing pending and leaves nothing pending behind.
class FileObjects : public ::testing::Test {
 protected:
  // `IoStatus` is shared by all tests of the process, and taking it returns the value and clears
  // it. Without this, a status left by one test would turn the next test's reads and writes into
  // no-ops.
  void SetUp() override { TakeIoStatus(); }
  void TearDown() override { TakeIoStatus(); }

  // Nothing creates this name in `box_`, which is new for each test, so an open fails with 2. The
  // name below lacks its directory too, and creating it fails with 3 instead.
  Text Missing() const { return BuiltName(box_.Root() / "no-such-file.txt"); }
  Text InMissingDirectory() const { return BuiltName(box_.Root() / "no-such-dir" / "x.grd"); }

  TempTree box_;
};

TEST_F(FileObjects, ClosingWhatIsNotOpenGives103AndNothingElse) {
  // Never bound, closed after use, and left closed by a failed open.
  TextFile neverBound;
  TextFile closedAfterUse;
  TempFile used("abc");
  OpenTextFile(closedAfterUse, used.Name());
  CloseTextFile(closedAfterUse);
  TextFile failedOpen;
  OpenTextFile(failedOpen, Missing());
  ASSERT_EQ(TakeIoStatus(), 2);

  // The three objects reach the closed state by different ways, so mode and name are noted first
  // and compared after: a refused close must change neither. The 103 is still there after
  // `RunInProcess`, because the lambda runs in this process.
  for (TextFile* file : {&neverBound, &closedAfterUse, &failedOpen}) {
    const FileMode mode = file->Mode;
    const Text name = file->Name;
    const Outcome run = RunInProcess([&] { CloseTextFile(*file); });
    EXPECT_FALSE(run.Ended);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(TakeIoStatus(), 103);
    EXPECT_EQ(file->Mode, mode);
    EXPECT_EQ(file->Name, name);
    EXPECT_EQ(file->Handle, -1);
  }
  EXPECT_EQ(neverBound.Mode, FileMode::NeverBound);
  EXPECT_EQ(FileBytes(used.Path()), "abc");

  RecordFile neverBoundRecords;
  CloseRecordFile(neverBoundRecords);
  EXPECT_EQ(TakeIoStatus(), 103);
  EXPECT_EQ(neverBoundRecords.Mode, FileMode::NeverBound);
}

TEST_F(FileObjects, FailedCloseReplacesAPendingStatus) {
  TextFile neverBound;
  // Set by hand to a value a close of an unopened file does not give, so that the 103 below can
  // only come from the close.
  IoStatus = 106;
  CloseTextFile(neverBound);
  EXPECT_EQ(TakeIoStatus(), 103);
}

TEST_F(FileObjects, PendingStatusMakesReadsNeutralAndLeavesTheStatus) {
  ReaderOn on("42 7.5 rest\r\nnext\r\n");
  TextReader& reader = on.Reader();
  TextReader neverBound;
  // One call of each kind, with its neutral result: 0 for numbers, empty text, and true for the
  // line end. If any of them consumed input, the reads after the loop would not find 42 first.
  const std::function<void(TextReader&)> reads[] = {
      [](TextReader& r) { EXPECT_EQ(ReadInt(r), 0); },
      [](TextReader& r) { EXPECT_EQ(ReadReal(r), 0); },
      [](TextReader& r) { EXPECT_EQ(ReadLineText(r, 255).View(), ""); },
      [](TextReader& r) { EXPECT_TRUE(AtLineEnd(r)); },
      [](TextReader& r) { SkipLine(r); },
  };
  IoStatus = 2;
  for (const auto& read : reads) {
    read(reader);
    EXPECT_EQ(IoStatus, 2);
    read(neverBound);  // not 104 while something is pending
    EXPECT_EQ(IoStatus, 2);
  }
  // Must be taken before the real reads, which would otherwise give neutral values as well.
  EXPECT_EQ(TakeIoStatus(), 2);
  // Nothing was consumed meanwhile.
  EXPECT_EQ(ReadInt(reader), 42);
  EXPECT_EQ(ReadReal(reader), 7.5L);
  // The blank is still there because `ReadReal` stops right after 7.5; the CR LF is not part of
  // the line's text.
  EXPECT_EQ(ReadLineText(reader, 255).View(), " rest");
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileObjects, PendingStatusMakesWritesNoOpsAndLeavesTheStatus) {
  TempFile file("");
  TextWriter writer;
  CreateTextFile(writer, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  WriteText(writer, "kept", 0);
  TextWriter neverBound;

  IoStatus = 5;
  for (TextWriter* target : {&writer, &neverBound}) {  // not 105 while something is pending
    WriteText(*target, "lost", 8);
    WriteChar(*target, 'x', 3);
    WriteInt(*target, 12345, 9);
    WriteLineEnd(*target);
    EXPECT_EQ(IoStatus, 5);
  }
  EXPECT_EQ(writer.Count, 4u);  // the buffer holds only what came before
  EXPECT_EQ(TakeIoStatus(), 5);

  // The same writer goes on without being reopened once the status is taken: 4 bytes from before
  // and this one make "kept!".
  WriteText(writer, "!", 0);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(FileBytes(file.Path()), "kept!");
}

TEST_F(FileObjects, PendingStatusNeverReachesTheConsole) {
  const Outcome run = RunInProcess([] {
    IoStatus = 101;
    WriteText(Console(), "lost", 0);
    WriteLineEnd(Console());
    // Has to happen inside the run: with 101 still pending, "shown" would be dropped like "lost".
    TakeIoStatus();
    WriteText(Console(), "shown", 0);
  });
  EXPECT_EQ(run.Console, "shown");
}

// Opening, creating and closing act while a status is pending: success
// keeps it, failure replaces it.
TEST_F(FileObjects, OpenCreateAndCloseActWhileAStatusIsPending) {
  TempFile input("31\r\n");
  TempFile output("");
  TextReader reader;
  TextWriter writer;

  IoStatus = 106;
  OpenTextFile(reader, input.Name());
  EXPECT_EQ(IoStatus, 106);
  CreateTextFile(writer, output.Name());
  EXPECT_EQ(IoStatus, 106);
  EXPECT_EQ(reader.Mode, FileMode::Reading);
  EXPECT_EQ(writer.Mode, FileMode::Writing);

  // Cleared so that the write reaches the buffer, then set again below so that the close meets
  // both a full buffer and a pending status.
  TakeIoStatus();
  WriteText(writer, "buffered", 0);
  IoStatus = 106;
  CloseTextFile(writer);  // writes the buffer out all the same
  EXPECT_EQ(IoStatus, 106);
  EXPECT_EQ(FileBytes(output.Path()), "buffered");

  TextReader other;
  // 106 is still pending here, so the 2 taken next shows that a failure replaces it.
  OpenTextFile(other, Missing());
  EXPECT_EQ(TakeIoStatus(), 2);
  EXPECT_EQ(ReadInt(reader), 31);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileObjects, FailedOpenLeavesTheObjectClosed) {
  TempFile earlier("99\r\n");
  TextReader reader;
  OpenTextFile(reader, earlier.Name());
  ASSERT_EQ(TakeIoStatus(), 0);

  // The reader was open on another file; it is closed, not left reading it.
  OpenTextFile(reader, Missing());
  EXPECT_EQ(TakeIoStatus(), 2);
  EXPECT_EQ(reader.Mode, FileMode::Closed);
  // A reader still on the earlier file would give 99 here.
  EXPECT_EQ(ReadInt(reader), 0);
  EXPECT_EQ(TakeIoStatus(), 104);

  TextWriter writer;
  CreateTextFile(writer, InMissingDirectory());
  EXPECT_EQ(TakeIoStatus(), 3);
  EXPECT_EQ(writer.Mode, FileMode::Closed);
  WriteText(writer, "x", 0);
  // Taken after each write: a 105 left pending would make the next write a no-op and hide whether
  // it reports anything itself.
  EXPECT_EQ(TakeIoStatus(), 105);
  WriteLineEnd(writer);
  EXPECT_EQ(TakeIoStatus(), 105);

  RecordFile records;
  OpenRecordFile(records, Missing(), 8);
  EXPECT_EQ(TakeIoStatus(), 2);
  EXPECT_EQ(records.Mode, FileMode::Closed);
  unsigned char record[8] = {};
  // A record file that is not open gives 103, where text reads give 104 and text writes 105.
  ReadRecord(records, record);
  EXPECT_EQ(TakeIoStatus(), 103);
}

TEST_F(FileObjects, WrongDirectionGives104Or105) {
  TempFile file("5\r\n");
  // One type serves both directions, so using it the wrong way shows only at run time, as a
  // status.
  TextFile reader;
  OpenTextFile(reader, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  WriteInt(reader, 1, 0);
  EXPECT_EQ(TakeIoStatus(), 105);

  TempFile target("");
  TextFile writer;
  CreateTextFile(writer, target.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(ReadInt(writer), 0);
  EXPECT_EQ(TakeIoStatus(), 104);
  CloseTextFile(writer);
  CloseTextFile(reader);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(FileBytes(file.Path()), "5\r\n");
}

TEST_F(FileObjects, ReopeningClosesTheOpenFileFirst) {
  TempFile first("");
  TempFile second("old bytes");
  TextWriter writer;
  CreateTextFile(writer, first.Name());
  WriteText(writer, "first", 0);
  CreateTextFile(writer, second.Name());  // "first" is written out by the close
  ASSERT_EQ(TakeIoStatus(), 0);
  // Looked at before the writer's own close below, so the bytes must have been written during the
  // second create.
  EXPECT_EQ(FileBytes(first.Path()), "first");
  EXPECT_EQ(FileBytes(second.Path()), "");  // emptied by the create
  WriteText(writer, "second", 0);
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(FileBytes(second.Path()), "second");

  TempFile a("1 2 3\r\n");
  TempFile b("8 9\r\n");
  TextReader reader;
  OpenTextFile(reader, a.Name());
  // Leaves "2 3" unread: a reader that kept its old place or buffer would give 2 next, not 8.
  EXPECT_EQ(ReadInt(reader), 1);
  OpenTextFile(reader, b.Name());  // starts at the beginning of the new file
  EXPECT_EQ(ReadInt(reader), 8);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileObjects, ShortRecordGives100WithTheBytesThatCame) {
  TempFile file("ABCDEFGHijklm");  // one record of 8 and 5 bytes more
  RecordFile records;
  OpenRecordFile(records, file.Name(), 8);
  ASSERT_EQ(TakeIoStatus(), 0);

  std::string record(8, '\xEE');
  // Stays valid across the `assign` below only because the length remains 8 and the string need
  // not grow.
  auto* bytes = reinterpret_cast<unsigned char*>(record.data());
  ReadRecord(records, bytes);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(record, "ABCDEFGH");

  record.assign(8, '\xEE');
  ReadRecord(records, bytes);
  EXPECT_EQ(TakeIoStatus(), 100);
  // Only the 5 bytes that came are compared; the other 3 are left open.
  EXPECT_EQ(record.substr(0, 5), "ijklm");

  ReadRecord(records, bytes);  // at the end: still short, not "not open"
  EXPECT_EQ(TakeIoStatus(), 100);
  EXPECT_EQ(records.Mode, FileMode::Records);

  CloseRecordFile(records);
  EXPECT_EQ(TakeIoStatus(), 0);
  ReadRecord(records, bytes);
  EXPECT_EQ(TakeIoStatus(), 103);
  CloseRecordFile(records);
  EXPECT_EQ(TakeIoStatus(), 103);
  EXPECT_EQ(FileBytes(file.Path()), "ABCDEFGHijklm");  // opened for writing, never written
}

TEST_F(FileObjects, ReadRecordIgnoresAPendingStatus) {
  TempFile file("12345678abc");
  RecordFile records;
  OpenRecordFile(records, file.Name(), 8);
  ASSERT_EQ(TakeIoStatus(), 0);
  std::string record(8, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(record.data());

  // Unlike the text reads, which do nothing while a status is pending.
  IoStatus = 106;
  ReadRecord(records, bytes);  // reads all the same, and success keeps 106
  EXPECT_EQ(IoStatus, 106);
  EXPECT_EQ(record, "12345678");
  ReadRecord(records, bytes);  // its own failure replaces it
  EXPECT_EQ(TakeIoStatus(), 100);

  // Reopening starts over on the new file.
  TempFile other("abcdefgh");
  // Opened without a close, while the old file stands at its end after 8 + 3 bytes.
  OpenRecordFile(records, other.Name(), 8);
  ReadRecord(records, bytes);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(record, "abcdefgh");
}

TEST_F(FileObjects, CheckedModeStopsWithThePendingStatus) {
  const struct {
    std::int16_t Status;
    const char* Number;
  } cases[] = {{2, "002"}, {106, "106"}, {155, "155"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Number);
    // Set only by the lambda's last line, so it stays false if `CheckIoStatus` does not come back.
    bool returned = false;
    const Outcome run = RunInProcess([&] {
      // Both writes come before the status is set, since a pending one would discard them. "tail"
      // has no line end, and the stop line follows it directly.
      WriteConsoleLine("Gradkit error: earlier line");
      WriteText(Console(), "tail", 0);
      IoStatus = row.Status;
      CheckIoStatus();
      returned = true;
    });
    EXPECT_TRUE(run.Ended);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.ExitCode, row.Status);
    // Called from tests/, which belongs to no subsystem: group 0000.
    const std::regex expected(std::string("Gradkit error: earlier line\r\ntailRuntime error ") +
                              row.Number + " at 0000:[0-9A-F]{4}\\.\r\n");
    // Matches the whole console, so that nothing may follow the stop line. The four digits of the
    // place are left open, as they may change with the code.
    EXPECT_TRUE(std::regex_match(run.Console, expected)) << run.Console;
  }
}

TEST_F(FileObjects, CheckedModeWithNothingPendingGoesOn) {
  bool returned = false;
  const Outcome run = RunInProcess([&] {
    CheckIoStatus();
    returned = true;
  });
  EXPECT_FALSE(run.Ended);
  EXPECT_TRUE(returned);
  EXPECT_EQ(run.Console, "");
}

TEST_F(FileObjects, EndRunWritesNothingMore) {
  const Outcome run = RunInProcess([] {
    WriteConsoleLine("verseny.dat file does not exist");
    // Ends with the given code and, unlike a checked stop, adds no "Runtime error" line.
    EndRun(1);
  });
  EXPECT_TRUE(run.Ended);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Console, "verseny.dat file does not exist\r\n");
}

}  // namespace
}  // namespace grader::testing
