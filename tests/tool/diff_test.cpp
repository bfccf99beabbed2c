// gradkit diff: after a test's expected output is changed and the contest is
// graded again, exactly the changed tests, scores and ranks are named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

class Diff : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyExampleContest(Contest());
    ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
    fs::copy_file(Contest() / "results" / "report" / "results.json", tree_.Root() / "old.json");
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  TempTree tree_;
};

TEST_F(Diff, NamesExactlyTheTestsThatChanged) {
  // Test 1 turns into a test with no solution: the reference paths of anna
  // and bence now claim a path where there is none.
  WriteBytes(Contest() / "data" / "MACSKA.ki1", "0\r\n");
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const RunResult diff =
      Gradkit({"diff", "old.json", "contest/results/report/results.json"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 1) << diff.Errors;
  EXPECT_EQ(diff.Console,
            "anna MACSKA test 1 row 1: result 1 -> 0, verdict \"HELYES\" -> \"HIBA: nincs "
            "megold\xC3\xA1s\"\n"
            "anna MACSKA: score 100 -> 95\n"
            "anna: total 100 -> 95\n"
            "bence MACSKA test 1 row 1: result 1 -> 0, verdict \"HELYES\" -> \"HIBA: nincs "
            "megold\xC3\xA1s\"\n"
            "bence MACSKA: score 40 -> 35\n"
            "bence: total 40 -> 35\n");
}

TEST_F(Diff, NamesRankChangesAndNewContestants) {
  // bence's answer to test 2 now gets the mouse home, and a new contestant
  // hands in anna's answers.
  fs::copy_file(Contest() / "contestants" / "anna" / "MACSKA.ki2",
                Contest() / "contestants" / "bence" / "MACSKA.ki2",
                fs::copy_options::overwrite_existing);
  fs::copy(Contest() / "contestants" / "anna", Contest() / "contestants" / "zoe");
  fs::remove(Contest() / "contestants" / "zoe" / "MACSKA.grd");
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const RunResult diff =
      Gradkit({"diff", "old.json", "contest/results/report/results.json"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 1);
  EXPECT_EQ(diff.Console,
            "bence MACSKA test 2 row 1: result 0 -> 1, verdict \"HIBA: a macska elfogja az "
            "egeret\" -> \"HELYES\"\n"
            "bence MACSKA: score 40 -> 45\n"
            "bence: total 40 -> 45\n"
            "bence: rank 2 -> 3\n"
            "csaba: rank 3 -> 4\n"
            "zoe: new, rank 1, total 100\n");
  // and the other way round
  const RunResult back =
      Gradkit({"diff", "contest/results/report/results.json", "old.json"}, tree_.Root());
  EXPECT_NE(back.Console.find("zoe: gone\n"), std::string::npos) << back.Console;
}

TEST_F(Diff, ExitCodes) {
  EXPECT_EQ(Gradkit({"diff", "old.json", "old.json"}, tree_.Root()).ExitCode, 0);
  const RunResult same =
      Gradkit({"diff", "old.json", "contest/results/report/results.json"}, tree_.Root());
  EXPECT_EQ(same.ExitCode, 0);
  EXPECT_EQ(same.Console, "");
  WriteBytes(tree_.Root() / "broken.json", "{\"format\": \"gradkit-results-1\", \"tasks\": 5}");
  WriteBytes(tree_.Root() / "text.json", "not json");
  for (const std::string bad : {"broken.json", "text.json", "missing.json", "contest"}) {
    const RunResult run = Gradkit({"diff", "old.json", bad}, tree_.Root());
    EXPECT_EQ(run.ExitCode, 3) << bad;
    EXPECT_EQ(run.Console, "") << bad;
    EXPECT_NE(run.Errors.find("gradkit diff: " + bad + ": "), std::string::npos) << run.Errors;
  }
}

}  // namespace
}  // namespace grader::testing
