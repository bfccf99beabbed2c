// The grading run as a process: its normal end, the grade file it replaces or
// refuses to write, and the grade book's two store operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "grading/grade_book.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

// Runs the grader on a small directory tree and judges it by exit code, console output and the
// entries left in the work directory. The first fixture prepares a run with nothing to grade, so
// each of its tests changes only the contest file or what already lies under the grade file's
// name. The second fixture calls the store operations inside the test process through
// RunInProcess, which reports a stop as an outcome. Those stores share one global grade book, so
// it is reset before each case and again after each test.
constexpr fs::perms ReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Task MACSKA with nothing to grade: the grade file is a single line end.
class EmptyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    grader_ = box_.LinkGrader("macska.exe");
    box_.Write("data/verseny.dat", CrLf({"0"}));
    box_.Write("work/MACSKA.exe", "");
  }
  RunResult Run() const { return box_.Run(grader_); }

  // GoogleTest builds a new fixture object for each test, so tests never share a tree; cases
  // looped within one test do, and must clear what the previous case left.
  TempTree box_;
  fs::path grader_;
};

TEST_F(EmptyRun, EndsSilentlyWithTheTwoByteGradeFile) {
  struct Case {
    const char* Name;
    std::string Contest;
  };
  // The second contest file has one entry, but for ALFA, so MACSKA still ends up with no rows and
  // no tests.
  const std::vector<Case> cases = {
      {"no entries", CrLf({"0"})},
      {"no entry of this task", CrLf({"1", "ALFA", "10", "0", "1", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    box_.Write("data/verseny.dat", c.Contest);
    // Without this, the file from the previous case could satisfy the read below. Removing a
    // missing file is no error, so the first case passes through as well.
    fs::remove(box_.Work() / "MACSKA.grd");
    const RunResult run = Run();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(box_.Read("work/MACSKA.grd"), "\r\n");
    // Comparing the whole set also catches a temporary file left behind.
    EXPECT_EQ(Entries(box_.Work()), (std::set<std::string>{"MACSKA.exe", "MACSKA.grd"}));
  }
}

TEST_F(EmptyRun, ReplacesALongerGradeFileOfAnEarlierRun) {
  // The earlier file has 302 bytes; writing 2 bytes over it without dropping the rest would leave
  // 300 and fail the comparison.
  box_.Write("work/MACSKA.grd", std::string(300, 'x') + "\r\n");
  const RunResult run = Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(box_.Read("work/MACSKA.grd"), "\r\n");
}

// An existing grade file is found as the old file system found names: the
// exact spelling first, else the first spelling in byte order that differs
// only in the case of a-z.
TEST_F(EmptyRun, ReplacesTheGradeFileSpelledInAnotherCase) {
  struct Case {
    std::vector<std::string> Existing;
    std::string Replaced;
  };
  // In the second case neither name is the exact MACSKA.grd, so byte order decides: 'M' (0x4D)
  // sorts before 'm' (0x6D). In the third the exact spelling is there and wins.
  const std::vector<Case> cases = {
      {{"macska.GRD"}, "macska.GRD"},
      {{"macska.grd", "MACSKA.GRD"}, "MACSKA.GRD"},
      {{"macska.grd", "MACSKA.grd"}, "MACSKA.grd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Replaced);
    for (const auto& name : Entries(box_.Work())) {
      if (name != "MACSKA.exe") fs::remove(box_.Work() / name);
    }
    std::set<std::string> expected = {"MACSKA.exe"};
    for (const std::string& name : c.Existing) {
      // Each file carries its own name as content, so the check below can tell which one was
      // replaced and that the others kept their bytes.
      box_.Write("work/" + name, "earlier run of " + name + "\r\n");
      expected.insert(name);
    }
    const RunResult run = Run();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(Entries(box_.Work()), expected);
    for (const std::string& name : c.Existing) {
      EXPECT_EQ(box_.Read("work/" + name),
                name == c.Replaced ? "\r\n" : "earlier run of " + name + "\r\n")
          << name;
    }
  }
}

// A read-only file, a directory or a symbolic link under the grade file's
// name: the creation is refused with status 5 and nothing is written.
TEST_F(EmptyRun, RefusesAGradeFileNameThatIsNotItsOwnToWrite) {
  enum class Kind { ReadOnlyFile, Directory, LinkToFile, LinkToNothing };
  struct Case {
    const char* Name;
    std::string Entry;
    Kind What;
  };
  const std::vector<Case> cases = {
      {"read-only file", "MACSKA.grd", Kind::ReadOnlyFile},
      {"read-only file in another case", "macska.grd", Kind::ReadOnlyFile},
      {"directory", "MACSKA.grd", Kind::Directory},
      {"link to a file", "MACSKA.grd", Kind::LinkToFile},
      {"link in another case", "Macska.GRD", Kind::LinkToFile},
      {"link to a missing file", "MACSKA.grd", Kind::LinkToNothing},
  };
  const std::string kept = "kept as it was\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case gets its own tree, because a directory, link or read-only file left by one case
    // would get in the way of the next.
    TempTree box;
    const fs::path grader = box.LinkGrader("macska.exe");
    box.Write("data/verseny.dat", CrLf({"0"}));
    box.Write("work/MACSKA.exe", "");
    const fs::path entry = box.Work() / c.Entry;
    // The target lies outside the work directory, so a write that followed the link shows up here
    // and not in the entries of work.
    const fs::path target = box.Root() / "target";
    switch (c.What) {
      case Kind::ReadOnlyFile:
        box.Write("work/" + c.Entry, kept);
        fs::permissions(entry, ReadOnly);
        break;
      case Kind::Directory:
        fs::create_directory(entry);
        break;
      case Kind::LinkToFile:
        box.Write("target", kept);
        fs::create_symlink(target, entry);
        break;
      case Kind::LinkToNothing:
        // The target is deliberately not created: opening the dangling link for creation would
        // make it appear, which the last check rules out.
        fs::create_symlink(target, entry);
        break;
    }
    const RunResult run = box.Run(grader);
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_TRUE(IsStopLine(run.Console, 5, "0001")) << run.Console;
    // For an entry in another case this also proves that no second file named MACSKA.grd was
    // created beside it.
    EXPECT_EQ(Entries(box.Work()), (std::set<std::string>{"MACSKA.exe", c.Entry}));
    switch (c.What) {
      case Kind::ReadOnlyFile:
        EXPECT_EQ(box.Read("work/" + c.Entry), kept);
        // The mask limits the comparison to the nine read, write and execute bits.
        EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, ReadOnly);
        break;
      case Kind::Directory:
        EXPECT_TRUE(fs::is_empty(entry));
        break;
      case Kind::LinkToFile:
        EXPECT_EQ(box.Read("target"), kept);
        break;
      case Kind::LinkToNothing:
        EXPECT_FALSE(box.Exists("target"));
        break;
    }
  }
}

TEST_F(EmptyRun, AStoppedRunLeavesTheEarlierGradeFileAsItWas) {
  // The x stands where the number of tests belongs, so the run stops while loading, before the
  // grade file is touched. A stop during writing would instead leave no grade file.
  box_.Write("data/verseny.dat", CrLf({"1", "MACSKA", "10", "x", "1", ""}));
  box_.Write("work/MACSKA.grd", "earlier run\r\n");
  const RunResult run = Run();
  EXPECT_EQ(run.ExitCode, 106);
  EXPECT_TRUE(IsStopLine(run.Console, 106, "0001")) << run.Console;
  EXPECT_EQ(box_.Read("work/MACSKA.grd"), "earlier run\r\n");
}

// The store operations of the task checker, driven in-process on a fresh
// grade book.
class GradeBookStores : public ::testing::Test {
 protected:
  void SetUp() override { ResetGradeBook(); }
  void TearDown() override { ResetGradeBook(); }

  // True when no table cell holds anything.
  static bool AllCellsEmpty() {
    // Empty means a message of no bytes and a result of 0, so a store of just those values goes
    // unnoticed here. Test times are not looked at.
    const GradeBook& book = Book();
    for (int row = 1; row <= MaxRows; ++row) {
      for (int test = 1; test <= MaxTests; ++test) {
        if (!book.MessageTable.At(row, test).Empty() || book.ResultTable.At(row, test) != 0) {
          return false;
        }
      }
    }
    return true;
  }
};

TEST_F(GradeBookStores, StoreIntoTheCellOfTheCurrentTest) {
  const std::string eighty(80, 'm');
  struct Case {
    const char* Name;
    std::int16_t Test;
    std::int16_t Row;
    std::string Text;
    std::string Stored;
  };
  // The rows include both corners of the table, test 1 row 1 and test 20 row 5. In the 255-byte
  // case the first 175 bytes are y and the last 80 are m, so a result of 80 y proves that the
  // start is kept and the tail cut.
  const std::vector<Case> cases = {
      {"80 bytes whole", 1, 1, eighty, eighty},
      {"81 bytes lose the last", 20, 5, eighty + "z", eighty},
      {"255 bytes keep 80", 7, 3, std::string(175, 'y') + eighty, std::string(80, 'y')},
      {"bytes above 127", 2, 2, "\xE1\xA0\xFF", "\xE1\xA0\xFF"},
      {"empty", 3, 4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetGradeBook();
    Book().RowCount = 1;  // rows above the count are stored all the same
    // The stores take only a row; the test comes from this field.
    Book().CurrentTest = c.Test;
    const Outcome outcome = RunInProcess([&] {
      // Storing twice shows that the later value replaces the earlier one: the empty case must
      // wipe "earlier", and -32768 must stand alone, not be added to 3.
      SetTestMessage(c.Row, "earlier");
      SetTestMessage(c.Row, c.Text);
      SetTestResult(c.Row, 3);
      SetTestResult(c.Row, -32768);
    });
    EXPECT_FALSE(outcome.Ended);
    EXPECT_EQ(outcome.Console, "");
    EXPECT_EQ(Book().MessageTable.At(c.Row, c.Test).View(), c.Stored);
    EXPECT_EQ(Book().ResultTable.At(c.Row, c.Test), -32768);
    // Clearing the one cell that was meant to change lets the check below speak for all the
    // others.
    Book().MessageTable.At(c.Row, c.Test).Assign("");
    Book().ResultTable.At(c.Row, c.Test) = 0;
    EXPECT_TRUE(AllCellsEmpty()) << "a store reached another cell";
  }
}

TEST_F(GradeBookStores, StopWith201OutsideTheTablesAndStoreNothing) {
  struct Case {
    const char* Name;
    std::int16_t Test;
    std::int16_t Row;
  };
  // Each index is tried just outside both ends of its range, rows 1 to 5 and tests 1 to 20, and at
  // -1, while the other index stays valid.
  const std::vector<Case> cases = {
      {"row 0", 1, 0},    {"row 6", 1, 6},    {"row -1", 5, -1}, {"before the first test", 0, 1},
      {"test 21", 21, 1}, {"test -1", -1, 1},
  };
  for (const Case& c : cases) {
    for (const bool message : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (message ? ", message" : ", result"));
      ResetGradeBook();
      // Both counts are at the size of the tables, so the index alone is out of range.
      Book().RowCount = 5;
      Book().TestCount = 20;
      Book().CurrentTest = c.Test;
      const Outcome outcome = RunInProcess([&] {
        if (message) {
          SetTestMessage(c.Row, "HELYES");
        } else {
          SetTestResult(c.Row, 1);
        }
      });
      EXPECT_TRUE(outcome.Ended);
      EXPECT_EQ(outcome.ExitCode, 201);
      EXPECT_TRUE(IsStopLine(outcome.Console, 201, "0001")) << outcome.Console;
      // An index that was clamped to an edge or ran over into a neighbouring cell would leave a
      // value here.
      EXPECT_TRUE(AllCellsEmpty());
    }
  }
}

}  // namespace
}  // namespace grader::testing
