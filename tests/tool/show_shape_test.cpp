// gradkit show reads a grade file without its task's contest file: the
// shape comes from the file alone, up to the grader's 20 tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// A contest of `tests` tests with two score rows, each test one in which
// the mouse has no way out, graded by the real grader for a contestant who
// answers every test right: the grade file it wrote.
std::string GradeFileOfTests(const TempTree& tree, int tests) {
  const fs::path contest = tree.Root() / ("contest" + std::to_string(tests));
  std::string points;
  for (int test = 1; test <= tests; ++test) points += (test > 1 ? " " : "") + std::to_string(test);
  WriteBytes(contest / "data" / "verseny.dat",
             CrLf({"1", "macska", "5", std::to_string(tests), "2", points, points}));
  const fs::path anna = contest / "contestants" / "anna";
  WriteBytes(anna / "macska.exe", "program");
  const std::string ids = "123456789abcdefghijk";
  for (int test = 0; test < tests; ++test) {
    const std::string id(1, ids[static_cast<std::size_t>(test)]);
    WriteBytes(contest / "data" / ("macska.be" + id), CrLf({"3 2", "1 2", "2 3 1 5", "1 3 1 1"}));
    WriteBytes(contest / "data" / ("macska.ki" + id), CrLf({"0"}));
    WriteBytes(anna / ("macska.ki" + id), CrLf({"0"}));
    WriteBytes(anna / ("macska.st" + id), TimeRecord(test));
  }
  fs::create_symlink(GraderProgram(), contest / "data" / "macska.exe");
  const RunResult grade = Gradkit({"grade", contest.string()}, tree.Root());
  EXPECT_EQ(grade.ExitCode, 0) << grade.Errors;
  return FileBytes(anna / "macska.grd");
}

TEST(ShowShape, TwentyTestsAreReadWithoutTheTask) {
  TempTree tree;
  const std::string twenty = GradeFileOfTests(tree, 20);
  ASSERT_FALSE(twenty.empty());
  const fs::path file = tree.Write("alone/MACSKA.grd", twenty);
  const RunResult show = Gradkit({"show", file.string()}, tree.Root());
  EXPECT_EQ(show.ExitCode, 0) << show.Console;
  EXPECT_NE(show.Console.find("\n20 tests, 2 score rows;"), std::string::npos) << show.Console;
  EXPECT_NE(show.Console.find("\n  10.1       1      9    0.49  HELYES\n"), std::string::npos)
      << show.Console;
  EXPECT_NE(show.Console.find("\n  20.2       0                 (empty)\n"), std::string::npos)
      << show.Console;
  EXPECT_NE(show.Console.find("\nNon-zero results: 20 of 40\n"), std::string::npos) << show.Console;
}

// One test more than the grader can have is no grade file, nor is a file
// whose lines make no whole sections.
TEST(ShowShape, WhatNoGraderWritesIsRefused) {
  TempTree tree;
  const std::string twenty = GradeFileOfTests(tree, 20);
  ASSERT_FALSE(twenty.empty());
  // The same file with a 21st time, a 21st result in each row and the
  // 21st test's two verdict lines before the times.
  const std::size_t first = twenty.find("\r\n");
  const std::size_t second = twenty.find("\r\n", first + 2);
  const std::size_t times = twenty.rfind("\r\n", twenty.size() - 3) + 2;
  const std::string more = twenty.substr(0, first) + "  1" + twenty.substr(first, second - first) +
                           "  1" + twenty.substr(second, times - second) + "21.1 HELYES\r\n" +
                           "21.2 HELYES\r\n" + twenty.substr(times, twenty.size() - times - 2) +
                           "20 \r\n";
  const std::pair<std::string, std::string> cases[] = {
      {more, "more than 20 times"},
      {twenty.substr(0, first + 2) + twenty.substr(times), "do not make whole sections"},
  };
  for (const auto& [bytes, reason] : cases) {
    const fs::path file = tree.Write("alone/MACSKA.grd", bytes);
    const RunResult show = Gradkit({"show", file.string()}, tree.Root());
    EXPECT_EQ(show.ExitCode, 1) << reason << ": " << show.Console;
    EXPECT_NE(show.Console.find("Not a grade file"), std::string::npos) << show.Console;
    EXPECT_NE(show.Console.find(reason), std::string::npos) << reason << ": " << show.Console;
  }
}

}  // namespace
}  // namespace grader::testing
