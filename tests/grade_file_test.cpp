// The bytes of the grade file: from the real program wherever a run can
// bring the book into the state, otherwise from a book filled by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "grading/grade_book.h"
#include "grading/grade_file.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

const std::string TimedOut = "HIBA: Id\xF5limit t\xFAll\xE9p\xE9s";

// The graph on which the mouse from 2 reaches the hole 4 by 2 3 4 and is
// caught on 2 4.
const std::string Graph = CrLf({"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"});

TEST(GradeFile, WorkedExampleIsSixtyEightBytes) {
  TempTree box;
  const fs::path grader = box.LinkGrader("macska.exe");
  box.Write("data/verseny.dat", CrLf({"1", "MACSKA", "10", "2", "1", "1 1"}));
  for (const char* test : {"1", "2"}) {
    box.Write(std::string("data/MACSKA.be") + test, Graph);
    box.Write(std::string("data/MACSKA.ki") + test, CrLf({"3", "2 3 4"}));
  }
  box.Write("work/MACSKA.exe", "");
  box.Write("work/MACSKA.st1", TimeRecord(18));
  box.Write("work/MACSKA.st2", TimeRecord(25));
  box.Write("work/MACSKA.ki1", CrLf({"2 4"}));
  box.Write("work/MACSKA.ki2", CrLf({"2 3 4"}));
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  const std::string expected =
      "  0  1\r\n"
      " 1.1 HIBA: a macska elfogja az egeret\r\n"
      " 2.1 HELYES\r\n"
      "18 25 \r\n";
  ASSERT_EQ(expected.size(), 68u);
  EXPECT_EQ(box.Read("work/MACSKA.grd"), expected);
}

// The layout that the counts alone decide.
TEST(GradeFile, CountsOfZeroOrLessAddNoLines) {
  struct Case {
    const char* Name;
    std::vector<std::string> Contest;
    std::string Grade;
  };
  const std::vector<Case> cases = {
      {"nothing loaded", {"0"}, "\r\n"},
      {"no tests, three rows", {"1", "MACSKA", "10", "0", "3", "", "", ""}, "\r\n\r\n\r\n\r\n"},
      {"negative tests, two rows", {"1", "MACSKA", "10", "-5", "2", "", ""}, "\r\n\r\n\r\n"},
      // Six rows pass the loading because no cell is reached.
      {"no tests, six rows",
       {"1", "MACSKA", "10", "0", "6", "", "", "", "", "", ""},
       "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      // Both tests ran within the limit and left no output.
      {"two tests, no rows", {"1", "MACSKA", "10", "2", "0"}, "18 25 \r\n"},
      {"two tests, negative rows", {"1", "MACSKA", "10", "2", "-1"}, "18 25 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempTree box;
    const fs::path grader = box.LinkGrader("macska.exe");
    box.Write("data/verseny.dat", CrLf(c.Contest));
    box.Write("work/MACSKA.exe", "");
    box.Write("work/MACSKA.st1", TimeRecord(18));
    box.Write("work/MACSKA.st2", TimeRecord(25));
    const RunResult run = box.Run(grader);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(box.Read("work/MACSKA.grd"), c.Grade);
  }
}

// Twenty tests over a limit of 1 second, test t having run 100 + t ticks:
// test numbers of one digit get a space, those of two fill the field.
TEST(GradeFile, TwentyTestsFillTheTestNumberField) {
  TempTree box;
  const fs::path grader = box.LinkGrader("macska.exe");
  std::string points;
  for (int test = 1; test <= 20; ++test) points += "1 ";
  box.Write("data/verseny.dat", CrLf({"1", "MACSKA", "1", "20", "2", points, points}));
  box.Write("work/MACSKA.exe", "");
  const std::string ids = "123456789abcdefghijk";
  for (int test = 1; test <= 20; ++test) {
    box.Write("work/MACSKA.st" + ids.substr(test - 1, 1), TimeRecord(100 + test));
  }
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  const std::string t = TimedOut;
  const std::string zeros = "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0";
  EXPECT_EQ(box.Read("work/MACSKA.grd"),
            CrLf({zeros,
                  zeros,
                  " 1.1 " + t,
                  " 1.2 ",
                  " 2.1 " + t,
                  " 2.2 ",
                  " 3.1 " + t,
                  " 3.2 ",
                  " 4.1 " + t,
                  " 4.2 ",
                  " 5.1 " + t,
                  " 5.2 ",
                  " 6.1 " + t,
                  " 6.2 ",
                  " 7.1 " + t,
                  " 7.2 ",
                  " 8.1 " + t,
                  " 8.2 ",
                  " 9.1 " + t,
                  " 9.2 ",
                  "10.1 " + t,
                  "10.2 ",
                  "11.1 " + t,
                  "11.2 ",
                  "12.1 " + t,
                  "12.2 ",
                  "13.1 " + t,
                  "13.2 ",
                  "14.1 " + t,
                  "14.2 ",
                  "15.1 " + t,
                  "15.2 ",
                  "16.1 " + t,
                  "16.2 ",
                  "17.1 " + t,
                  "17.2 ",
                  "18.1 " + t,
                  "18.2 ",
                  "19.1 " + t,
                  "19.2 ",
                  "20.1 " + t,
                  "20.2 ",
                  "101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 "
                  "120 "}));
}

// With no contestant program the grade file is written at once; 21 tests
// and no rows reach the time of test 21, past the table. The earlier file
// was removed when writing began, and the incomplete new one is removed by
// the stop: no grade file is left, and no part of one.
TEST(GradeFile, ACellPastTheTablesStopsTheRunAndLeavesNoGradeFile) {
  TempTree box;
  const fs::path grader = box.LinkGrader("macska.exe");
  box.Write("data/verseny.dat", CrLf({"1", "MACSKA", "10", "21", "0"}));
  box.Write("work/MACSKA.grd", "earlier run\r\n");
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 201);
  EXPECT_TRUE(IsStopLine(run.Console, 201, "0001")) << run.Console;
  EXPECT_TRUE(Entries(box.Work()).empty());
}

// Book states that no run of this checker reaches, written by WriteGradeFile
// itself in a temporary working directory.
class GradeFileFromBook : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGradeBook();
    start_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "grader-grade-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(start_);
    fs::remove_all(directory_);
    ResetGradeBook();
  }

  std::string Written(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path start_;
  fs::path directory_;
};

TEST_F(GradeFileFromBook, WritesEveryValueWhole) {
  std::string highBytes;
  for (int byte = 0x80; byte < 0xD0; ++byte) highBytes.push_back(static_cast<char>(byte));
  ASSERT_EQ(highBytes.size(), 80u);
  struct Case {
    const char* Name;
    std::int16_t Rows;
    std::int16_t Tests;
    std::function<void(GradeBook&)> Fill;
    std::string Grade;
  };
  const std::vector<Case> cases = {
      {"results that run into the field before", 1, 4,
       [](GradeBook& book) {
         book.ResultTable.At(1, 1) = -1;
         book.ResultTable.At(1, 2) = -32768;
         book.ResultTable.At(1, 3) = 32767;
         book.ResultTable.At(1, 4) = -99;
         book.TestTimes.At(1) = -1;
         book.TestTimes.At(2) = 0;
         book.TestTimes.At(3) = -2147483647 - 1;
         book.TestTimes.At(4) = 2147483647;
       },
       CrLf({" -1-3276832767-99", " 1.1 ", " 2.1 ", " 3.1 ", " 4.1 ",
             "-1 0 -2147483648 2147483647 "})},
      {"a message of 80 bytes above 127", 1, 1,
       [&](GradeBook& book) { book.MessageTable.At(1, 1).Assign(highBytes); },
       CrLf({"  0", " 1.1 " + highBytes, "0 "})},
      {"cells past the counts", 2, 2,
       [](GradeBook& book) {
         for (int row = 1; row <= MaxRows; ++row) {
           for (int test = 1; test <= MaxTests; ++test) {
             book.ResultTable.At(row, test) = static_cast<std::int16_t>(row * 100 + test);
             book.MessageTable.At(row, test).Assign(std::to_string(row) + "/" +
                                                    std::to_string(test));
             book.TestTimes.At(test) = test;
           }
         }
       },
       CrLf({"101102", "201202", " 1.1 1/1", " 1.2 2/1", " 2.1 1/2", " 2.2 2/2", "1 2 "})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetGradeBook();
    GradeBook& book = Book();
    book.TaskName = Text("MACSKA");
    book.RowCount = c.Rows;
    book.TestCount = c.Tests;
    c.Fill(book);
    const Outcome outcome = RunInProcess(WriteGradeFile);
    EXPECT_FALSE(outcome.Ended);
    EXPECT_EQ(outcome.Console, "");
    EXPECT_EQ(Written("MACSKA.grd"), c.Grade);
  }
}

// Six rows with a test reach row 6 in the results: a stop, and the
// incomplete file is removed.
TEST_F(GradeFileFromBook, ARowPastTheTablesStopsTheRun) {
  Book().TaskName = Text("MACSKA");
  Book().RowCount = 6;
  Book().TestCount = 1;
  const Outcome outcome = RunInProcess(WriteGradeFile);
  EXPECT_TRUE(outcome.Ended);
  EXPECT_EQ(outcome.ExitCode, 201);
  EXPECT_TRUE(IsStopLine(outcome.Console, 201, "0001")) << outcome.Console;
  EXPECT_TRUE(Entries(directory_).empty());
}

}  // namespace
}  // namespace grader::testing
