// What a hostile contestant or an unlucky organiser can leave around a run:
// hard links in the working directory, sparse outputs, a run that stops or
// is killed while the grade file is written, a file-size limit. Each runs the
// built grader on real files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

const std::string NoOutput = "HIBA: Nincs output \xE1llom\xE1ny";
const std::string NoProgram = "HIBA: nincs EXE \xE1llom\xE1ny!";
const std::string TimeNotFound = "TEST ERROR: Time file not found";

// The graph on which the mouse from 2 reaches the hole 4 by 2 3 4.
const std::string Graph = CrLf({"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"});
const std::string Expected = CrLf({"3", "2 3 4"});

// Task MACSKA with `tests` tests, each with its test input and expected
// output, a time file of 40 ticks and, unless told otherwise, a correct
// contestant output.
class Contest {
 public:
  explicit Contest(int tests = 1) {
    grader_ = box_.LinkGrader("macska.exe");
    std::string points;
    for (int test = 1; test <= tests; ++test) points += "1 ";
    box_.Write("data/verseny.dat", CrLf({"1", "MACSKA", "10", std::to_string(tests), "1", points}));
    box_.Write("work/MACSKA.exe", "");
    const std::string ids = "123456789abcdefghijk";
    for (int test = 0; test < tests; ++test) {
      const std::string id = ids.substr(static_cast<std::size_t>(test), 1);
      box_.Write("data/MACSKA.be" + id, Graph);
      box_.Write("data/MACSKA.ki" + id, Expected);
      box_.Write("work/MACSKA.st" + id, TimeRecord(40));
      box_.Write("work/MACSKA.ki" + id, CrLf({"2 3 4"}));
    }
  }

  const Sandbox& Box() const { return box_; }
  fs::path Work(const std::string& name) const { return box_.Work() / name; }
  RunResult Run() const { return box_.Run(grader_); }
  std::optional<std::string> GradeFile() const {
    if (!box_.Exists("work/MACSKA.grd")) return std::nullopt;
    return box_.Read("work/MACSKA.grd");
  }
  // The names in the working directory that are not the contestant's files.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : Entries(box_.Work())) {
      if (name.rfind(".grd-", 0) == 0) found.push_back(name);
    }
    return found;
  }

 private:
  Sandbox box_;
  fs::path grader_;
};

// ---- Hard links in the working directory.

// A second name of a file is refused like a symbolic link: the output linked
// to the expected answer is no output, the time file and the program are
// missing, and the linked file is never read as the contestant's.
TEST(HardLinks, InTheWorkingDirectoryAreRefused) {
  struct Case {
    const char* Name;
    const char* File;    // in work/, replaced by a hard link
    const char* Target;  // relative to the sandbox's root
    std::string Console;
    std::string Grade;
  };
  const std::vector<Case> cases = {
      {"output linked to the expected answer", "MACSKA.ki1", "data/MACSKA.ki1", "",
       "  0\r\n 1.1 " + NoOutput + "\r\n40 \r\n"},
      {"time file", "MACSKA.st1", "elsewhere/MACSKA.st1",
       CrLf({"Gradkit error: Time file not found"}), "  0\r\n 1.1 " + TimeNotFound + "\r\n-1 \r\n"},
      {"program", "MACSKA.exe", "elsewhere/MACSKA.exe", "",
       "  0\r\n 1.1 " + NoProgram + "\r\n-1 \r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.Name);
    const Contest contest;
    const fs::path target = contest.Box().Root() / row.Target;
    if (!fs::exists(target)) contest.Box().Write(row.Target, TimeRecord(40));
    fs::remove(contest.Work(row.File));
    fs::create_hard_link(target, contest.Work(row.File));
    const std::string before = contest.Box().Read(row.Target);
    const RunResult run = contest.Run();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, row.Console);
    EXPECT_EQ(contest.GradeFile(), row.Grade);
    EXPECT_EQ(contest.Box().Read(row.Target), before);
  }
}

// A grade file that is a second name of a file elsewhere stops the run
// before anything is emptied or removed.
TEST(HardLinks, GradeFileLinkedElsewhereStopsTheRunAndNothingChanges) {
  for (const char* name : {"MACSKA.grd", "macska.GRD"}) {
    SCOPED_TRACE(name);
    const Contest contest;
    const fs::path outside = contest.Box().Write("elsewhere/keep.txt", "not the grader's\r\n");
    fs::create_hard_link(outside, contest.Work(name));
    const std::set<std::string> before = Entries(contest.Box().Work());
    const RunResult run = contest.Run();
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_TRUE(IsStopLine(run.Console, 5)) << run.Console;
    EXPECT_EQ(contest.Box().Read("elsewhere/keep.txt"), "not the grader's\r\n");
    EXPECT_EQ(contest.Box().Read(fs::path("work") / name), "not the grader's\r\n");
    EXPECT_EQ(Entries(contest.Box().Work()), before);
  }
}

// Data files belong to the organiser: a hard link there is read as usual.
TEST(HardLinks, InTheDataDirectoryAreRead) {
  const Contest contest;
  fs::remove(contest.Box().Data() / "MACSKA.ki1");
  const fs::path shared = contest.Box().Write("elsewhere/answer", Expected);
  fs::create_hard_link(shared, contest.Box().Data() / "MACSKA.ki1");
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(contest.GradeFile(), "  1\r\n 1.1 HELYES\r\n40 \r\n");
}

}  // namespace
}  // namespace grader::testing
