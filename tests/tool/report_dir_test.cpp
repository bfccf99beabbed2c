// The output directory on real contest trees: the report swapped in whole
// (also when the tool is stopped while it writes it), the report before it
// kept, what a stopped run left removed, symbolic links inside it refused,
// and an output directory that cannot be written found before any grader
// runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

const std::string Stale = "older than some run records";

// The files under `root` with the tool's temporary names, anywhere.
std::vector<std::string> Temporaries(const fs::path& root) {
  std::vector<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".gradkit-", 0) == 0 || name.rfind(".tmp-", 0) == 0) {
      found.push_back(fs::relative(entry.path(), root).string());
    }
  }
  return found;
}

class ReportDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyExampleContest(Contest());
    ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
    old_ = TreeBytes(Report());
    // A new contestant makes the next report differ.
    fs::create_directories(Contest() / "contestants" / "dora");
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Results() const { return Contest() / "results"; }
  fs::path Report() const { return Results() / "report"; }
  fs::path Previous() const { return Results() / "previous"; }
  TempTree tree_;
  std::map<std::string, std::string> old_;
};

// Stopped while the report's files are written: the report in place stays
// whole, and gradkit ends by the signal.
TEST_F(ReportDirectory, AStopWhileTheReportIsWrittenLeavesTheOldOneWhole) {
  for (const std::string point : {"written scores.csv", "written results.json"}) {
    for (const std::string command : {"grade", "report"}) {
      const RunResult run =
          Gradkit({command, "contest"}, tree_.Root(), {"GRADKIT_TEST_STOP_AT=" + point});
      EXPECT_EQ(run.Signal, SIGTERM) << command << " " << point << run.Errors;
      EXPECT_EQ(run.Console, "");
      auto now = TreeBytes(Report());
      for (const std::string file : {"scores.csv", "tests.csv", "results.json"}) {
        EXPECT_EQ(now[file], old_[file]) << command << " " << point << " " << file;
      }
      EXPECT_FALSE(fs::exists(Previous()));
      EXPECT_EQ(Temporaries(Results()), std::vector<std::string>{}) << command << " " << point;
    }
  }
  // The runs of the stopped grade are newer than the report, and its page says so.
  EXPECT_NE(FileBytes(Report() / "index.html").find(Stale), std::string::npos);
  EXPECT_TRUE(fs::exists(Results() / "runs" / "MACSKA" / "dora.json"));

  // The next report is whole, and the stale one becomes previous/.
  const RunResult again = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(again.ExitCode, 0) << again.Errors;
  EXPECT_NE(FileBytes(Report() / "scores.csv").find(",dora,"), std::string::npos);
  EXPECT_EQ(FileBytes(Previous() / "scores.csv"), old_["scores.csv"]);
  EXPECT_EQ(FileBytes(Report() / "index.html").find(Stale), std::string::npos);
}

// Killed outright at each step of the swap, with and without the file
// system's exchange of two names: a whole report is always in report/ or,
// between the two renames, in previous/; the next run clears what is left.
TEST_F(ReportDirectory, AKillDuringTheSwapLeavesAWholeReport) {
  struct Case {
    std::string Point;
    bool Exchange;
    bool NewInReport;  // else the old one is in previous/ and report/ is missing
  };
  const Case cases[] = {
      {"exchanged", true, true},
      {"renamed to previous", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Point);
    std::vector<std::string> environment = {"GRADKIT_TEST_STOP_AT=" + test.Point,
                                            "GRADKIT_TEST_STOP_SIGNAL=9"};
    if (!test.Exchange) environment.push_back("GRADKIT_TEST_NO_EXCHANGE=1");
    const RunResult run = Gradkit({"report", "contest"}, tree_.Root(), environment);
    EXPECT_EQ(run.Signal, SIGKILL) << run.Errors;
    if (test.NewInReport) {
      EXPECT_NE(FileBytes(Report() / "scores.csv").find(",dora,"), std::string::npos);
    } else {
      EXPECT_FALSE(fs::exists(Report()));
      EXPECT_EQ(FileBytes(Previous() / "scores.csv"), old_["scores.csv"]);
      EXPECT_EQ(FileBytes(Previous() / "results.json"), old_["results.json"]);
    }
    WriteBytes(Results() / "runs" / "MACSKA" / ".tmp-abcd1234", "{\"half");
    WriteBytes(Results() / ".gradkit-abcdefghij" / "scores.csv", "rank");

    std::vector<std::string> plain;
    if (!test.Exchange) plain.push_back("GRADKIT_TEST_NO_EXCHANGE=1");
    const RunResult next = Gradkit({"report", "contest"}, tree_.Root(), plain);
    EXPECT_EQ(next.ExitCode, 1) << next.Errors;  // dora is not graded
    EXPECT_EQ(Temporaries(Results()), std::vector<std::string>{});
    EXPECT_NE(FileBytes(Report() / "scores.csv").find(",dora,"), std::string::npos);
    EXPECT_TRUE(fs::exists(Previous() / "scores.csv"));
    fs::remove_all(Previous());
    fs::remove_all(Report());
    fs::create_directories(Report());
    for (const auto& [name, bytes] : old_) WriteBytes(Report() / name, bytes);
  }
}

TEST_F(ReportDirectory, DiffOfAContestComparesPreviousWithReport) {
  const RunResult first = Gradkit({"diff", "contest"}, tree_.Root());
  EXPECT_EQ(first.ExitCode, 3);
  EXPECT_NE(first.Errors.find("no earlier report"), std::string::npos) << first.Errors;

  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const RunResult diff = Gradkit({"diff", "contest"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 1) << diff.Errors;
  EXPECT_EQ(diff.Console, "dora: new, rank 3, total 0\n");
  const RunResult files = Gradkit(
      {"diff", "contest/results/previous/results.json", "contest/results/report/results.json"},
      tree_.Root());
  EXPECT_EQ(files.Console, diff.Console);

  fs::rename(Results(), tree_.Root() / "elsewhere");
  const RunResult out = Gradkit({"diff", "contest", "--out", "elsewhere"}, tree_.Root());
  EXPECT_EQ(out.Console, diff.Console) << out.Errors;
  EXPECT_EQ(Gradkit({"diff", "contest"}, tree_.Root()).ExitCode, 3);
  EXPECT_EQ(Gradkit({"diff", "a.json", "b.json", "--out", "elsewhere"}, tree_.Root()).ExitCode, 3);
}

// A grade of one job leaves the report in place but marks its page.
TEST_F(ReportDirectory, ARunAfterTheReportMarksItsPage) {
  ASSERT_EQ(Gradkit({"grade", "contest", "--one", "anna", "MACSKA"}, tree_.Root()).ExitCode, 0);
  auto now = TreeBytes(Report());
  auto before = old_;
  for (const std::string page : {"index.html", "public.html"}) {
    EXPECT_NE(now[page].find(Stale), std::string::npos) << page;
    EXPECT_EQ(now[page].find(Stale), now[page].rfind(Stale)) << page;  // once
    now.erase(page);
    before.erase(page);
  }
  EXPECT_EQ(now, before);
}

// Symbolic links inside the output directory are refused: no record or
// report goes through one, and none is found only after the graders ran.
TEST(OutputDirectory, RefusesLinksInsideIt) {
  struct Case {
    std::string Link;  // in res/, pointing at the data directory
    int ExitCode;
    bool GradersRan;
    int ReportExitCode;
  };
  const Case cases[] = {
      {"runs", 2, false, 1},        // every record then reads as refused
      {"runs/MACSKA", 1, true, 1},  // the runs fail: their records cannot be written
      {"report", 2, true, 2},
      {"previous", 2, true, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Link);
    TempTree tree;
    const fs::path contest = tree.Root() / "contest";
    CopyExampleContest(contest);
    const auto dataBefore = TreeBytes(contest / "data");
    fs::create_directories((contest / "res" / test.Link).parent_path());
    fs::create_directory_symlink(contest / "data", contest / "res" / test.Link);
    const RunResult run = Gradkit({"grade", "contest", "--out", "contest/res"}, tree.Root());
    EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Errors;
    EXPECT_NE(run.Errors.find("a symbolic link"), std::string::npos) << run.Errors;
    EXPECT_EQ(TreeBytes(contest / "data"), dataBefore);
    EXPECT_EQ(fs::exists(contest / "contestants" / "anna" / "MACSKA.grd"), test.GradersRan);
    const RunResult report = Gradkit({"report", "contest", "--out", "contest/res"}, tree.Root());
    EXPECT_EQ(report.ExitCode, test.ReportExitCode) << report.Errors;
    EXPECT_NE((report.Errors + report.Console).find("a symbolic link"), std::string::npos)
        << report.Errors << report.Console;
    EXPECT_EQ(TreeBytes(contest / "data"), dataBefore);
  }
}

TEST(OutputDirectory, ThatCannotBeWrittenIsFoundBeforeAnyGraderRuns) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  CopyExampleContest(contest);
  fs::create_directory_symlink(tree.Root() / "missing" / "dir", tree.Root() / "dangling");
  const RunResult dangling = Gradkit({"grade", "contest", "--out", "dangling"}, tree.Root());
  EXPECT_EQ(dangling.ExitCode, 2);
  EXPECT_NE(dangling.Errors.find("gradkit grade: dangling: "), std::string::npos)
      << dangling.Errors;
  EXPECT_FALSE(fs::exists(contest / "contestants" / "anna" / "MACSKA.grd"));

  if (::geteuid() == 0) GTEST_SKIP() << "root writes a directory without write permission";
  fs::create_directories(tree.Root() / "locked");
  fs::permissions(tree.Root() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const RunResult locked = Gradkit({"grade", "contest", "--out", "locked"}, tree.Root());
  EXPECT_EQ(locked.ExitCode, 2);
  EXPECT_NE(locked.Errors.find("Permission denied"), std::string::npos) << locked.Errors;
  EXPECT_FALSE(fs::exists(contest / "contestants" / "anna" / "MACSKA.grd"));
  fs::permissions(tree.Root() / "locked", fs::perms::owner_all);
}

// When the report cannot be written after the runs, the runs that failed
// are still listed.
TEST(OutputDirectory, AReportThatCannotBeWrittenStillListsTheFailedRuns) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteBytes(contest / "data" / "verseny.dat", "1\r\nSTOP\r\n1\r\n2\r\n1\r\n3 4\r\n");
  WriteScriptGrader(contest / "data" / "stop.exe",
                    "printf 'Runtime error 201 at 0002:002A.\\r\\n'\nexit 201");
  fs::create_directories(contest / "contestants" / "dora");
  fs::create_directories(contest / "results");
  fs::create_directory_symlink(tree.Root(), contest / "results" / "report");
  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Errors.find("a symbolic link"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("gradkit grade: runs that failed:\n  dora\tSTOP: stopped 201"),
            std::string::npos)
      << run.Errors;
}

}  // namespace
}  // namespace grader::testing
