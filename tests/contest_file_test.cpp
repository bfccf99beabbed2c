// The contest file and the task's identity, seen from outside: the grader is
// placed in a data directory under the task's name and run as a process in a
// separate working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

const std::string TimedOut = "HIBA: Id\xF5limit t\xFAll\xE9p\xE9s";
const std::string NoOutput = "HIBA: Nincs output \xE1llom\xE1ny";
const std::string NoProgram = "HIBA: nincs EXE \xE1llom\xE1ny!";
const std::string NoTimeFileLine = "Gradkit error: Time file not found\r\n";
const std::string NoContestFileLine = "verseny.dat file does not exist\r\n";

constexpr fs::perms ReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Time files of tests 1 to `count` of `task`, each over a limit of 1 second:
// test t ran 100 + t ticks.
void WriteTimedOutTests(const TempTree& box, const std::string& task, int count) {
  for (int test = 1; test <= count; ++test) {
    box.Write("work/" + task + ".st" + std::to_string(test), TimeRecord(100 + test));
  }
}

// The worked example: BETA is the second of two entries, written as beta.
const std::vector<std::string> WorkedContest = {"2",     "ALFA", "1.5", "3", "2", "1 2 3",
                                                "0 0 5", "beta", "10",  "2", "1", "4 6"};

enum class Start { Link, Copy, Path, Relative };

const char* NameOf(Start start) {
  switch (start) {
    case Start::Link:
      return "Link";
    case Start::Copy:
      return "Copy";
    case Start::Path:
      return "NameOnPath";
    case Start::Relative:
      return "RelativePath";
  }
  return "Unknown";
}

void PrintTo(Start start, std::ostream* out) {
  *out << NameOf(start);
}

class WorkedExample : public ::testing::TestWithParam<Start> {};

// Test 1 ran 183 ticks, just over the 10 seconds of beta's entry; test 2 ran
// 182 ticks, exactly 10 seconds, and left no output. Under ALFA's limit of
// 1.5 seconds test 2 too would have run over.
TEST_P(WorkedExample, GradesTheMatchingEntryUnderItsOwnName) {
  TempTree box;
  box.Write("data/verseny.dat", CrLf(WorkedContest));
  box.Write("work/beta.exe", "");
  box.Write("work/beta.st1", TimeRecord(183));
  box.Write("work/beta.st2", TimeRecord(182));
  fs::create_directory(box.Root() / "elsewhere");

  RunResult run;
  switch (GetParam()) {
    case Start::Link:
      run = box.Run(box.LinkGrader("BETA.EXE"));
      break;
    case Start::Copy:
      run = box.Run(box.CopyGrader("BETA.EXE"));
      break;
    case Start::Path:
      run = box.Run(box.LinkGrader("BETA.EXE"), {}, "BETA.EXE",
                    {"PATH=" + (box.Root() / "elsewhere").string() + ":" + box.Data().string()});
      break;
    case Start::Relative:
      run = box.Run(box.LinkGrader("BETA.EXE"), {}, "../data/BETA.EXE");
      break;
  }
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(box.Read("work/beta.grd"),
            CrLf({"  0  0", " 1.1 " + TimedOut, " 2.1 " + NoOutput, "183 182 "}));
  EXPECT_EQ(Entries(box.Work()),
            (std::set<std::string>{"beta.exe", "beta.grd", "beta.st1", "beta.st2"}));
}

INSTANTIATE_TEST_SUITE_P(StartedAs, WorkedExample,
                         ::testing::Values(Start::Link, Start::Copy, Start::Path, Start::Relative),
                         [](const ::testing::TestParamInfo<Start>& info) {
                           return std::string(NameOf(info.param));
                         });

// Data unpacked from an archive in upper case are found all the same.
TEST(ContestFile, IsFoundWhateverTheCaseOfItsName) {
  TempTree box;
  const fs::path grader = box.LinkGrader("BETA.EXE");
  box.Write("data/VERSENY.DAT", CrLf({"1", "BETA", "10", "0", "1", ""}));
  box.Write("work/BETA.exe", "");
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(box.Read("work/BETA.grd"), "\r\n\r\n");
}

// Which entry is the task's, and the name that the files then carry.
TEST(TaskName, ComesFromTheOwnNameAndTheMatchingNameLine) {
  struct Case {
    const char* Name;
    std::string Grader;  // the grader's name in the data directory
    std::vector<std::string> Contest;
    std::vector<std::string> Writable;  // empty files in the working directory
    std::vector<std::string> ReadOnlyFiles;
    std::string GradeName;
    std::string Grade;
  };
  const std::vector<Case> cases = {
      {"lower-case own name",
       "beta.exe",
       {"1", "BETA", "10", "0", "2", "", ""},
       {"BETA.exe"},
       {},
       "BETA.grd",
       "\r\n\r\n\r\n"},
      // Only the program spelled exactly Beta.exe can be opened for writing.
      {"name line in mixed case",
       "BETA.EXE",
       {"1", "Beta", "10", "0", "1", ""},
       {"Beta.exe"},
       {"BETA.exe"},
       "Beta.grd",
       "\r\n\r\n"},
      {"blank after the name",
       "BETA.EXE",
       {"1", "BETA ", "10", "0", "1", ""},
       {"BETA.exe"},
       {},
       "BETA.grd",
       "\r\n"},
      {"blank before the name",
       "BETA.EXE",
       {"1", " BETA", "10", "0", "1", ""},
       {"BETA.exe"},
       {},
       "BETA.grd",
       "\r\n"},
      {"any last four bytes dropped",
       "BETA_old",
       {"1", "BETA", "10", "0", "1", ""},
       {"BETA.exe"},
       {},
       "BETA.grd",
       "\r\n\r\n"},
      {"five-byte file part",
       "b.exe",
       {"1", "b", "10", "0", "1", ""},
       {"b.exe"},
       {},
       "b.grd",
       "\r\n\r\n"},
      // An empty task name matches the empty name line only.
      {"four-byte file part",
       ".exe",
       {"2", "ALFA", "10", "0", "1", "", "", "10", "0", "2", "", ""},
       {".exe"},
       {},
       ".grd",
       "\r\n\r\n\r\n"},
      {"three-byte file part",
       "exe",
       {"2", "ALFA", "10", "0", "1", "", "", "10", "0", "2", "", ""},
       {".exe"},
       {},
       ".grd",
       "\r\n\r\n\r\n"},
      // The first match makes the task name beta, which BETA upper-cased is not.
      {"beta, then BETA",
       "BETA.EXE",
       {"2", "beta", "10", "0", "1", "", "BETA", "10", "0", "3", "", "", ""},
       {"BETA.exe"},
       {},
       "beta.grd",
       "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempTree box;
    const fs::path grader = box.LinkGrader(c.Grader);
    box.Write("data/verseny.dat", CrLf(c.Contest));
    std::set<std::string> expected = {c.GradeName};
    for (const std::string& name : c.Writable) {
      box.Write("work/" + name, "");
      expected.insert(name);
    }
    for (const std::string& name : c.ReadOnlyFiles) {
      fs::permissions(box.Write("work/" + name, ""), ReadOnly);
      expected.insert(name);
    }
    const RunResult run = box.Run(grader);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(Entries(box.Work()), expected);
    EXPECT_EQ(box.Read("work/" + c.GradeName), c.Grade);
  }
}

// Listed twice in upper case, both entries match: the later one sets the
// counts and the limit, and the cells it does not set keep the earlier ones.
TEST(TaskName, ListedTwiceTheLaterEntryWins) {
  TempTree box;
  const fs::path grader = box.LinkGrader("BETA.EXE");
  box.Write("data/verseny.dat", CrLf({"2", "BETA", "1", "2", "1", "4 6", "BETA", "10", "3", "0"}));
  box.Write("work/BETA.exe", "");
  box.Write("work/BETA.st1", TimeRecord(182));  // within 10 seconds, not within 1
  box.Write("work/BETA.ki1", "");
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 0);
  // Test 1 passed the later limit and found no test input; tests 2 and 3
  // have no time file.
  EXPECT_EQ(run.Console,
            "Gradkit error:Test input not found\r\n" + NoTimeFileLine + NoTimeFileLine);
  // No score rows; test 2's time is the earlier entry's -1, test 3's was never set.
  EXPECT_EQ(box.Read("work/BETA.grd"), "182 -1 0 \r\n");
}

// How the counts of the task's entry lay out the lines that follow.
TEST(EntryCounts, DecideWhatIsReadAndGraded) {
  struct Case {
    const char* Name;
    std::vector<std::string> Contest;
    int TimeFiles;  // tests that ran over the limit of 1 second
    std::string Console;
    std::string Grade;
  };
  const std::vector<std::string> alfa = {"ALFA", "1.5", "0", "0"};
  auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const std::vector<Case> cases = {
      // Read further, the lines behind K would stop the run with 106.
      {"no entries", {"0", "BETA", "not a number"}, 0, "", "\r\n"},
      {"negative entry count", {"-1", "BETA", "not a number"}, 0, "", "\r\n"},
      // Both point lines are skipped unread; ALFA follows in step.
      {"no tests, two rows", with({"2", "BETA", "1", "0", "2", "x y", "x y"}, alfa), 0, "",
       "\r\n\r\n\r\n"},
      {"negative test count, two rows", with({"2", "BETA", "1", "-1", "2", "x", "x"}, alfa), 0, "",
       "\r\n\r\n\r\n"},
      // No row sets the times to -1, and no test has a time file.
      {"three tests, no rows", with({"2", "BETA", "1", "3", "0"}, alfa), 0,
       NoTimeFileLine + NoTimeFileLine + NoTimeFileLine, "0 0 0 \r\n"},
      {"extra numbers on point lines", with({"2", "BETA", "1", "2", "2", "1 2 3 x", "4 5 6"}, alfa),
       2, "",
       CrLf({"  0  0", "  0  0", " 1.1 " + TimedOut, " 1.2 ", " 2.1 " + TimedOut, " 2.2 ",
             "101 102 "})},
      {"points spread over lines", with({"2", "BETA", "1", "3", "1", "1", "", "2", "3 x"}, alfa), 3,
       "",
       CrLf({"  0  0  0", " 1.1 " + TimedOut, " 2.1 " + TimedOut, " 3.1 " + TimedOut,
             "101 102 103 "})},
      {"time limit and counts in other syntax",
       with({"2", "BETA", "  +1.0e0 junk", "$2 junk", " 1 junk", "-0 $7FFF"}, alfa), 2, "",
       CrLf({"  0  0", " 1.1 " + TimedOut, " 2.1 " + TimedOut, "101 102 "})},
      // The missing point reads as 0 without a status.
      {"file ends before the points",
       {"1", "BETA", "1", "1", "1"},
       1,
       "",
       CrLf({"  0", " 1.1 " + TimedOut, "101 "})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempTree box;
    const fs::path grader = box.LinkGrader("BETA.EXE");
    box.Write("data/verseny.dat", CrLf(c.Contest));
    box.Write("work/BETA.exe", "");
    WriteTimedOutTests(box, "BETA", c.TimeFiles);
    const RunResult run = box.Run(grader);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, c.Console);
    EXPECT_EQ(box.Read("work/BETA.grd"), c.Grade);
  }
}

enum class Program { Present, Missing, ReadOnly, Link, Directory };

TEST(ContestFile, FailuresEndTheRunAsDesigned) {
  struct Case {
    const char* Name;
    std::optional<std::vector<std::string>> Contest;  // none: no contest file
    Program Exe;
    int Stop;             // the stop's number, or 0
    std::string Console;  // the console of a run that was not stopped
    int ExitCode;
    std::optional<std::string> Grade;  // none: no grade file
  };
  std::string twentyOne;
  for (int point = 1; point <= 21; ++point) twentyOne += std::to_string(point) + " ";
  const std::vector<std::string> ours = {"BETA", "10", "0", "1", ""};
  auto after = [&](std::vector<std::string> lines) {
    lines.insert(lines.begin(), "2");
    lines.insert(lines.end(), ours.begin(), ours.end());
    return lines;
  };
  const std::string missingProgram =
      CrLf({"  0  0", "  0  0", " 1.1 " + NoProgram, " 1.2 ", " 2.1 ", " 2.2 ", "-1 -1 "});
  const std::vector<std::string> twoByTwo = {"1", "BETA", "10", "2", "2", "1 2", "3 4"};
  const std::vector<Case> cases = {
      {"no contest file", std::nullopt, Program::Present, 0, NoContestFileLine, 1, std::nullopt},
      {"time limit 1,5", std::vector<std::string>{"1", "BETA", "1,5", "0", "0"}, Program::Present,
       106, "", 106, std::nullopt},
      {"time limit 1,5 in another entry", after({"ALFA", "1,5", "0", "0"}), Program::Present, 106,
       "", 106, std::nullopt},
      {"21 tests in another entry", after({"ALFA", "10", "21", "1", twentyOne}), Program::Present,
       201, "", 201, std::nullopt},
      // The count itself is no breach: the points before the 21st are read.
      {"21 tests and a bad fifth point", after({"ALFA", "10", "21", "1", "1 2 3 4 x"}),
       Program::Present, 106, "", 106, std::nullopt},
      {"21 tests and no rows in another entry", after({"ALFA", "10", "21", "0"}), Program::Present,
       0, "", 0, "\r\n\r\n"},
      {"6 rows in another entry", after({"ALFA", "10", "1", "6", "1", "1", "1", "1", "1", "1"}),
       Program::Present, 201, "", 201, std::nullopt},
      {"a point of 32768", std::vector<std::string>{"1", "BETA", "10", "1", "1", "32768"},
       Program::Present, 201, "", 201, std::nullopt},
      {"a point of -32769 in another entry", after({"ALFA", "10", "1", "1", "-32769"}),
       Program::Present, 201, "", 201, std::nullopt},
      {"points of -32768 and 32767", after({"ALFA", "10", "2", "1", "-32768 32767"}),
       Program::Present, 0, "", 0, "\r\n\r\n"},
      {"32768 tests", std::vector<std::string>{"1", "BETA", "10", "32768", "0"}, Program::Present,
       201, "", 201, std::nullopt},
      {"32768 entries", std::vector<std::string>{"32768"}, Program::Present, 201, "", 201,
       std::nullopt},
      {"time limit 1e40 in another entry", after({"ALFA", "1e40", "0", "0"}), Program::Present, 205,
       "", 205, std::nullopt},
      {"no contestant program", twoByTwo, Program::Missing, 0, "", 0, missingProgram},
      {"read-only contestant program", twoByTwo, Program::ReadOnly, 0, "", 0, missingProgram},
      {"contestant program a link", twoByTwo, Program::Link, 0, "", 0, missingProgram},
      {"contestant program a directory", twoByTwo, Program::Directory, 0, "", 0, missingProgram},
      // The verdict goes into a cell that no row reports.
      {"no program and no entry", std::vector<std::string>{"0"}, Program::Missing, 0, "", 0,
       "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempTree box;
    const fs::path grader = box.LinkGrader("BETA.EXE");
    if (c.Contest) box.Write("data/verseny.dat", CrLf(*c.Contest));
    const fs::path program = box.Work() / "BETA.exe";
    switch (c.Exe) {
      case Program::Present:
        box.Write("work/BETA.exe", "");
        break;
      case Program::Missing:
        break;
      case Program::ReadOnly:
        box.Write("work/BETA.exe", "");
        fs::permissions(program, ReadOnly);
        break;
      case Program::Link:
        fs::create_symlink(box.Write("elsewhere/BETA.exe", ""), program);
        break;
      case Program::Directory:
        fs::create_directory(program);
        break;
    }
    const RunResult run = box.Run(grader);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    if (c.Stop != 0) {
      EXPECT_TRUE(IsStopLine(run.Console, c.Stop)) << run.Console;
    } else {
      EXPECT_EQ(run.Console, c.Console);
    }
    if (c.Grade) {
      EXPECT_EQ(box.Read("work/BETA.grd"), *c.Grade);
    } else {
      EXPECT_FALSE(box.Exists("work/BETA.grd"));
    }
  }
}

// The own path is held whole or not at all: at 256 bytes the grader cannot
// know where its data lie. A long task name keeps the data directory short,
// so that verseny.dat is always found when the path fits.
TEST(OwnPath, LongerThan255BytesFindsNoContestFile) {
  for (const std::size_t length : {255u, 256u}) {
    SCOPED_TRACE(length);
    TempTree box;
    const std::size_t taskLength = length - box.Data().string().size() - 1 - 4;
    const std::string task(taskLength, 'T');
    const fs::path grader = box.LinkGrader(task + ".EXE");
    ASSERT_EQ(grader.string().size(), length);
    box.Write("data/verseny.dat", CrLf({"1", task, "10", "0", "1", ""}));
    box.Write("work/" + task + ".exe", "");
    const RunResult run = box.Run(grader);
    if (length == 255) {
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_EQ(run.Console, "");
      EXPECT_EQ(box.Read("work/" + task + ".grd"), "\r\n\r\n");
    } else {
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Console, NoContestFileLine);
      EXPECT_EQ(Entries(box.Work()), (std::set<std::string>{task + ".exe"}));
    }
  }
}

}  // namespace
}  // namespace grader::testing
