// A time record whose status is negative: the grader records 999 ticks, and
// the report and gradkit show say that no time was recorded, while a real
// run of 999 ticks keeps its 54.89 s.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

TEST(RunnerStatus, NegativeStatusShowsNoTimeAndARealRunKeepsItsSeconds) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteTwoTestContest(contest, "60");
  const fs::path anna = contest / "contestants" / "anna";
  WriteTwoTestAnswers(anna, TimeRecord(50, -1),  // the runner failed
                      TimeRecord(999, 0));       // a real run of 999 ticks

  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FileBytes(anna / "macska.grd").substr(0, 4), "  1 ");
  const std::string tests = FileBytes(contest / "results" / "report" / "tests.csv");
  EXPECT_NE(
      tests.find("anna,macska,1,1,1,1,HELYES,999,no time recorded (the runner failed),graded"),
      std::string::npos)
      << tests;
  EXPECT_NE(tests.find("anna,macska,2,1,1,1,HELYES,999,54.89,graded"), std::string::npos) << tests;

  const std::string json = FileBytes(contest / "results" / "report" / "results.json");
  EXPECT_NE(json.find("\"ticks\": 999, \"seconds\": \"no time recorded (the runner failed)\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"ticks\": 999, \"seconds\": \"54.89\""), std::string::npos) << json;
  const std::string page = FileBytes(contest / "results" / "report" / "index.html");
  EXPECT_NE(page.find("<span class=\"time\">no time recorded (the runner failed)</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"time\">54.89 s</span>"), std::string::npos);

  const RunResult show = Gradkit({"show", (anna / "macska.grd").string()}, tree.Root());
  EXPECT_EQ(show.ExitCode, 0);
  EXPECT_NE(show.Console.find("     1       1    999       -  HELYES; no time recorded (the runner "
                              "failed)\n"),
            std::string::npos)
      << show.Console;
  EXPECT_NE(show.Console.find("     2       1    999   54.89  HELYES\n"), std::string::npos)
      << show.Console;
  EXPECT_EQ(show.Console.find("999 ticks is also"), std::string::npos) << show.Console;

  // A grade file away from its time records cannot tell, and says so.
  const fs::path copy = tree.Root() / "copy" / "macska.grd";
  fs::create_directories(copy.parent_path());
  fs::copy_file(anna / "macska.grd", copy);
  const RunResult away = Gradkit({"show", copy.string()}, tree.Root());
  EXPECT_NE(away.Console.find("     1       1    999   54.89  HELYES\n"), std::string::npos)
      << away.Console;
  EXPECT_NE(away.Console.find("999 ticks is also"), std::string::npos) << away.Console;
}

}  // namespace
}  // namespace grader::testing
