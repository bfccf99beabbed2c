// Test preparation seen from outside: the grader runs as a process in a
// temporary contest tree, and each test's run time and files decide what the
// console, the grade file and the exit code show.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

// A one-vertex graph with no edge; with the answer "0" expected and given,
// the checker judges it correct.
const std::string Graph = CrLf({"1 0", "1 1"});
const std::string NoSolution = CrLf({"0"});

const std::string TimeNotFound = "TEST ERROR: Time file not found";
const std::string OverTime = "HIBA: Id\xF5limit t\xFAll\xE9p\xE9s";
const std::string NoOutput = "HIBA: Nincs output \xE1llom\xE1ny";

// The contest tree of task MACSKA: the grader in data/, a contest file with
// the one entry, and the contestant's program in work/.
class Contest {
 public:
  Contest(const std::string& timeLimit, int tests, int rows = 1) {
    grader_ = box_.LinkGrader("macska.exe");
    std::vector<std::string> lines = {"1", "MACSKA", timeLimit, std::to_string(tests),
                                      std::to_string(rows)};
    for (int row = 1; row <= rows; ++row) {
      std::string points;
      for (int test = 1; test <= tests; ++test) points += "1 ";
      lines.push_back(points);
    }
    box_.Write("data/verseny.dat", CrLf(lines));
    box_.Write("work/MACSKA.exe", "");
  }

  const TempTree& Box() const { return box_; }
  const fs::path& Grader() const { return grader_; }

  void TestInput(char id) const { box_.Write(std::string("data/MACSKA.be") + id, Graph); }
  void ExpectedOutput(char id) const { box_.Write(std::string("data/MACSKA.ki") + id, NoSolution); }
  void ContestantOutput(char id) const {
    box_.Write(std::string("work/MACSKA.ki") + id, NoSolution);
  }
  void TimeFile(char id, const std::string& bytes) const {
    box_.Write(std::string("work/MACSKA.st") + id, bytes);
  }
  // Every file of a test that the checker judges correct.
  void CorrectTest(char id, std::int32_t ticks) const {
    TestInput(id);
    ExpectedOutput(id);
    ContestantOutput(id);
    TimeFile(id, TimeRecord(ticks));
  }

  RunResult Run() const { return box_.Run(grader_); }
  std::optional<std::string> GradeFile() const {
    if (!box_.Exists("work/MACSKA.grd")) return std::nullopt;
    return box_.Read("work/MACSKA.grd");
  }

 private:
  TempTree box_;
  fs::path grader_;
};

// The console of a run: `lines`, then, when `stop` is not 0, the stop line
// of that number (its location has a fixed form only).
void ExpectConsole(const std::string& console, const std::vector<std::string>& lines, int stop) {
  const std::string before = CrLf(lines);
  if (stop == 0) {
    EXPECT_EQ(console, before);
    return;
  }
  ASSERT_GE(console.size(), before.size()) << console;
  EXPECT_EQ(console.substr(0, before.size()), before);
  EXPECT_TRUE(IsStopLine(console.substr(before.size()), stop)) << console;
}

// One row per way the first of two tests can end its preparation. The
// second test is always correct, so each row also shows that the run goes
// on with the next test (or does not, after a stop).
struct OutcomeCase {
  const char* Name;
  std::optional<std::string> TimeFile;  // test 1's time file, none when empty
  bool ContestantOutput;
  bool TestInput;
  bool ExpectedOutput;
  std::vector<std::string> ConsoleLines;
  int Stop;                          // the stop ending the run, 0 for none
  std::optional<std::string> Grade;  // the grade file's bytes, none when not written
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const OutcomeCase& row, std::ostream* out) {
  *out << row.Name;
}

const std::vector<OutcomeCase>& OutcomeCases() {
  static const std::vector<OutcomeCase> cases = {
      {"TimeFileMissing",
       std::nullopt,
       true,
       true,
       true,
       {"Gradkit error: Time file not found"},
       0,
       "  0  1\r\n 1.1 " + TimeNotFound + "\r\n 2.1 HELYES\r\n-1 25 \r\n"},
      {"TimeFileEmpty", "", true, true, true, {}, 100, std::nullopt},
      {"TimeFileOfFourBytes", TimeRecord(40).substr(0, 4), true, true, true, {}, 100, std::nullopt},
      {"TimeFileOfSevenBytes",
       TimeRecord(40).substr(0, 7),
       true,
       true,
       true,
       {},
       100,
       std::nullopt},
      // Over the limit the outputs are not looked for: their absence shows nothing.
      {"OverTheLimit",
       TimeRecord(183),
       false,
       false,
       true,
       {},
       0,
       "  0  1\r\n 1.1 " + OverTime + "\r\n 2.1 HELYES\r\n183 25 \r\n"},
      {"ContestantOutputMissing",
       TimeRecord(40),
       false,
       true,
       true,
       {},
       0,
       "  0  1\r\n 1.1 " + NoOutput + "\r\n 2.1 HELYES\r\n40 25 \r\n"},
      {"ContestantOutputAndTestDataMissing",
       TimeRecord(40),
       false,
       false,
       false,
       {},
       0,
       "  0  1\r\n 1.1 " + NoOutput + "\r\n 2.1 HELYES\r\n40 25 \r\n"},
      {"TestInputMissing",
       TimeRecord(40),
       true,
       false,
       true,
       {"Gradkit error:Test input not found"},
       0,
       "  0  1\r\n 1.1 TEST ERROR: Test input not found\r\n 2.1 HELYES\r\n40 25 \r\n"},
      {"TestInputAndExpectedOutputMissing",
       TimeRecord(40),
       true,
       false,
       false,
       {"Gradkit error:Test input not found"},
       0,
       "  0  1\r\n 1.1 TEST ERROR: Test input not found\r\n 2.1 HELYES\r\n40 25 \r\n"},
      {"ExpectedOutputMissing",
       TimeRecord(40),
       true,
       true,
       false,
       {"Gradkit error:Test outpout not found"},
       0,
       "  0  1\r\n 1.1 TEST ERROR: Test output not found\r\n 2.1 HELYES\r\n40 25 \r\n"},
      {"AllPresent",
       TimeRecord(40),
       true,
       true,
       true,
       {},
       0,
       "  1  1\r\n 1.1 HELYES\r\n 2.1 HELYES\r\n40 25 \r\n"},
  };
  return cases;
}

class PrepareOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PrepareOutcome, ShowsOnConsoleGradeFileAndExitCode) {
  const OutcomeCase& row = GetParam();
  const Contest contest("10", 2);
  if (row.TimeFile) contest.TimeFile('1', *row.TimeFile);
  if (row.ContestantOutput) contest.ContestantOutput('1');
  if (row.TestInput) contest.TestInput('1');
  if (row.ExpectedOutput) contest.ExpectedOutput('1');
  contest.CorrectTest('2', 25);

  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, row.Stop);
  ExpectConsole(run.Console, row.ConsoleLines, row.Stop);
  EXPECT_EQ(contest.GradeFile(), row.Grade);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepareOutcome, ::testing::ValuesIn(OutcomeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The time test: ticks × 5 ÷ 91 seconds against the limit, the recorded
// time 999 for a negative status value.
struct TimeCase {
  const char* Name;
  std::string TimeFile;
  bool Passes;
  std::string RecordedTime;
};

TEST(PrepareTime, ComparesTicksWithTheLimitAndRecordsTheTime) {
  const std::vector<TimeCase> cases = {
      {"EqualToTheLimit", TimeRecord(182), true, "182"},
      {"JustOverTheLimit", TimeRecord(183), false, "183"},
      {"NegativeStatusUsesTheTicks", TimeRecord(50, -1), true, "999"},
      {"NegativeStatusOverTheLimit", TimeRecord(183, -1), false, "999"},
      {"PositiveStatus", TimeRecord(50, 7), true, "50"},
      {"NegativeRunTime", TimeRecord(-40), true, "-40"},
      {"LowestRunTime", TimeRecord(INT32_MIN), true, "-2147483648"},
      // × 5 wraps to 4 in 32 bits: the time must be computed wider.
      {"RunTimeWhoseProductOverflows", TimeRecord(858993460), false, "858993460"},
      {"MoreThanEightBytes", TimeRecord(182) + TimeRecord(-1, -1), true, "182"},
  };
  for (const TimeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const Contest contest("10", 1);
    contest.CorrectTest('1', 0);
    contest.TimeFile('1', row.TimeFile);
    const RunResult run = contest.Run();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    const std::string expected =
        row.Passes ? "  1\r\n 1.1 HELYES\r\n" : "  0\r\n 1.1 " + OverTime + "\r\n";
    EXPECT_EQ(contest.GradeFile(), expected + row.RecordedTime + " \r\n");
  }
}

// Ids "1" to "9", then "a" to "k": each test finds only its own files, and
// its own time shows where it stands in the times line.
TEST(PrepareNames, TwentyTestsFindTheirFilesByTheirIds) {
  const std::string ids = "123456789abcdefghijk";
  const Contest contest("10", 20);
  for (int test = 1; test <= 20; ++test) contest.CorrectTest(ids[test - 1], test * 3);
  // Names a wrong id could reach; none of them may be used.
  contest.Box().Write("work/MACSKA.st10", TimeRecord(1000));
  contest.Box().Write("work/MACSKA.st20", TimeRecord(1000));

  std::string results;
  std::string verdicts;
  std::string times;
  for (int test = 1; test <= 20; ++test) {
    results += "  1";
    verdicts += (test < 10 ? " " : "") + std::to_string(test) + ".1 HELYES\r\n";
    times += std::to_string(test * 3) + " ";
  }
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(contest.GradeFile(), results + "\r\n" + verdicts + times + "\r\n");
}

TEST(PrepareNames, DataFilesAreFoundWhateverTheCaseOfTheirLetters) {
  const Contest contest("10", 1);
  contest.Box().Write("data/MACSKA.BE1", Graph);
  contest.Box().Write("data/MACSKA.KI1", NoSolution);
  contest.ContestantOutput('1');
  contest.TimeFile('1', TimeRecord(40));
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(contest.GradeFile(), "  1\r\n 1.1 HELYES\r\n40 \r\n");
}

// Holds as root too: a time file with no write bit is refused.
TEST(PrepareFiles, ReadOnlyTimeFileIsNotFound) {
  const Contest contest("10", 1);
  contest.CorrectTest('1', 40);
  fs::permissions(contest.Box().Work() / "MACSKA.st1",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, CrLf({"Gradkit error: Time file not found"}));
  EXPECT_EQ(contest.GradeFile(), "  0\r\n 1.1 " + TimeNotFound + "\r\n-1 \r\n");
}

// What the contestant left in the working directory that is not a regular
// file counts as missing, and nothing waits on it.
TEST(PrepareFiles, LinksAndFifosInTheWorkingDirectoryCountAsMissing) {
  struct Case {
    const char* Name;
    const char* File;  // in work/, replaced by something other than a regular file
    bool Fifo;         // a FIFO, else a symbolic link to a valid file of the same role
    std::string Console;
    std::string Grade;
  };
  const std::string timeNotFound = CrLf({"Gradkit error: Time file not found"});
  const std::vector<Case> cases = {
      {"OutputLinkedToExpectedOutput", "MACSKA.ki1", false, "",
       "  0\r\n 1.1 " + NoOutput + "\r\n40 \r\n"},
      {"OutputFifo", "MACSKA.ki1", true, "", "  0\r\n 1.1 " + NoOutput + "\r\n40 \r\n"},
      {"TimeFileLink", "MACSKA.st1", false, timeNotFound,
       "  0\r\n 1.1 " + TimeNotFound + "\r\n-1 \r\n"},
      {"TimeFileFifo", "MACSKA.st1", true, timeNotFound,
       "  0\r\n 1.1 " + TimeNotFound + "\r\n-1 \r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.Name);
    const Contest contest("10", 1);
    contest.CorrectTest('1', 40);
    const fs::path file = contest.Box().Work() / row.File;
    fs::remove(file);
    if (row.Fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
    } else if (std::string(row.File) == "MACSKA.ki1") {
      fs::create_symlink(contest.Box().Data() / "MACSKA.ki1", file);
    } else {
      const fs::path target = contest.Box().Write("elsewhere/MACSKA.st1", TimeRecord(40));
      fs::create_symlink(target, file);
    }
    const RunResult run =
        RunChild(contest.Grader(), contest.Box().Work(), std::chrono::seconds(20));
    ASSERT_FALSE(run.TimedOut) << "the grader blocked";
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, row.Console);
    EXPECT_EQ(contest.GradeFile(), row.Grade);
  }
}

// The console lines of the tests come in test order and are out before the
// grade file is made: when making it fails, they still precede the stop line.
TEST(PrepareConsole, LinesComeInTestOrderBeforeTheGradeFile) {
  const Contest contest("10", 4);
  contest.TimeFile('1', TimeRecord(10));
  contest.ContestantOutput('1');
  contest.TestInput('1');
  contest.CorrectTest('2', 10);
  contest.ContestantOutput('3');
  contest.ExpectedOutput('3');
  contest.TimeFile('3', TimeRecord(10));
  contest.TestInput('4');
  contest.ExpectedOutput('4');
  contest.ContestantOutput('4');
  const fs::path grade = contest.Box().Write("work/MACSKA.grd", "old\r\n");
  fs::permissions(grade, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 5);
  ExpectConsole(run.Console,
                {"Gradkit error:Test outpout not found", "Gradkit error:Test input not found",
                 "Gradkit error: Time file not found"},
                5);
  EXPECT_EQ(contest.GradeFile(), "old\r\n");
}

// With no score rows a task of 21 tests passes the contest file, but the
// 21st test has no id: the run stops after the first 20 have shown theirs.
TEST(PrepareConsole, TwentyFirstTestStopsTheRun) {
  const Contest contest("10", 21, 0);
  contest.CorrectTest('1', 10);
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 201);
  ExpectConsole(run.Console, std::vector<std::string>(19, "Gradkit error: Time file not found"),
                201);
  EXPECT_EQ(contest.GradeFile(), std::nullopt);
}

}  // namespace
}  // namespace grader::testing
