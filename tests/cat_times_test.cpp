// The cat's times that the judge reads: the grader, which takes one row where
// that provably equals the all-pairs step, against a grader that always takes
// the all-pairs step, on random contests. Grade file, console and exit code
// must be alike byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// Where a contest's random tests come from: N uniform in MinVertices..
// MaxVertices, a cat time uniform in Low..High or, with probability
// `SpecialShare`, one of `Special`; with `OutsideStarts` the cat starts
// outside 1..N in about a third of the tests.
struct Case {
  const char* Name;
  int MinVertices;
  int MaxVertices;
  int Low;
  int High;
  std::array<int, 2> Special;
  double SpecialShare;
  bool OutsideStarts;
  int Contests;
  // Which contests the all-pairs step stops: the table proves that its cases
  // reach the stop (or never do) rather than only hoping so.
  enum { Never, Sometimes } Stops;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

constexpr Case Cases[] = {
    {"times within 0..10000", 1, 100, 0, 10000, {0, 0}, 0.0, false, 30, Case::Never},
    {"times up to 16383", 1, 100, 0, 16383, {16383, 16383}, 0.2, false, 30, Case::Never},
    {"cells of 16383 and 16384", 1, 6, 0, 3000, {16383, 16384}, 0.2, false, 40, Case::Sometimes},
    {"a few times of -1", 1, 100, 0, 10000, {-1, -1}, 0.01, false, 30, Case::Never},
    {"some negative times", 1, 40, -500, 3000, {0, 0}, 0.0, false, 40, Case::Sometimes},
    {"times of +-32767", 1, 8, 0, 3000, {32767, -32767}, 0.1, false, 40, Case::Sometimes},
    {"starts outside 1..N", 1, 100, 0, 10000, {0, 0}, 0.0, true, 40, Case::Sometimes},
};

constexpr int TestsAContest = 4;

struct TestFiles {
  std::string Input;
  std::string Expected;
  std::string Answer;
};

// One test: about a fifth of the vertices are holes that no edge leaves,
// some vertex pairs are given twice, and the contestant's path is a random
// walk from the mouse's start that often ends at a hole.
TestFiles RandomTest(const Case& c, std::mt19937& random) {
  const auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  const int n = uniform(c.MinVertices, c.MaxVertices);
  std::vector<int> holes;
  std::vector<int> others;
  for (int v = 1; v <= n; ++v) (chance(0.2) ? holes : others).push_back(v);
  const auto catTime = [&] {
    return chance(c.SpecialShare) ? c.Special[static_cast<std::size_t>(uniform(0, 1))]
                                  : uniform(c.Low, c.High);
  };
  std::vector<std::string> edges;
  const int m = others.empty() ? 0 : uniform(0, std::min(5 * n, 400));
  for (int edge = 0; edge < m; ++edge) {
    const int from = others[static_cast<std::size_t>(uniform(0, int(others.size()) - 1))];
    const int to = uniform(1, n);
    const int repeats = chance(0.1) ? 2 : 1;  // the last of a pair given twice counts
    for (int r = 0; r < repeats; ++r) {
      edges.push_back(std::to_string(from) + " " + std::to_string(to) + " " +
                      std::to_string(catTime()) + " " + std::to_string(catTime() / 2));
    }
  }
  int catStart = uniform(1, n);
  if (c.OutsideStarts && chance(0.35)) {
    const std::array<int, 5> outside = {0, -1, n + 1, 100, 101};
    catStart = outside[static_cast<std::size_t>(uniform(0, 4))];
    if (catStart == 100 && n == 100) catStart = 101;
  }
  const int mouseStart = uniform(1, n);
  std::vector<std::string> lines = {std::to_string(n) + " " + std::to_string(edges.size()),
                                    std::to_string(catStart) + " " + std::to_string(mouseStart)};
  lines.insert(lines.end(), edges.begin(), edges.end());

  std::string path = std::to_string(mouseStart);
  const int steps = uniform(0, 4);
  for (int step = 0; step < steps; ++step) path += " " + std::to_string(uniform(1, n));
  if (!holes.empty() && chance(0.6)) {
    path +=
        " " + std::to_string(holes[static_cast<std::size_t>(uniform(0, int(holes.size()) - 1))]);
  }
  if (chance(0.05)) path += " " + std::to_string(n + 1);
  return {CrLf(lines), CrLf({chance(0.8) ? "1" : "0"}), CrLf({chance(0.05) ? "0" : path})};
}

constexpr std::string_view TestIds = "123456789abcdefghijk";

// Writes the contest file with one entry of the given tests and one score
// row, and each test's files.
void PlaceContest(const TempTree& box, const std::vector<TestFiles>& tests) {
  std::string points;
  for (std::size_t i = 0; i < tests.size(); ++i) points += i == 0 ? "1" : " 1";
  box.Write("data/verseny.dat",
            CrLf({"1", "MACSKA", "10", std::to_string(tests.size()), "1", points}));
  box.Write("work/MACSKA.exe", "");
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string id(1, TestIds[i]);
    box.Write("data/MACSKA.be" + id, tests[i].Input);
    box.Write("data/MACSKA.ki" + id, tests[i].Expected);
    box.Write("work/MACSKA.ki" + id, tests[i].Answer);
    box.Write("work/MACSKA.st" + id, TimeRecord(static_cast<std::int32_t>(i + 1)));
  }
}

struct Graded {
  RunResult Run;
  std::string GradeFile;
};

// Runs `program`, placed as the task's grader, in the tree's contestant
// directory and takes the grade file it leaves.
Graded GradeWith(const TempTree& box, const fs::path& program) {
  const fs::path placed = box.Data() / "macska.exe";
  fs::remove(placed);
  fs::create_symlink(program, placed);
  fs::remove(box.Work() / "MACSKA.grd");
  Graded graded{box.Run(placed), box.Read("work/MACSKA.grd")};
  return graded;
}

// The grader and the all-pairs grader on the same contest: alike in every byte.
Graded ExpectAlike(const TempTree& box) {
  const Graded reference = GradeWith(box, ALL_PAIRS_GRADER);
  const Graded graded = GradeWith(box, GraderProgram());
  EXPECT_EQ(graded.Run.ExitCode, reference.Run.ExitCode);
  EXPECT_EQ(graded.Run.Console, reference.Run.Console);
  EXPECT_EQ(graded.GradeFile, reference.GradeFile);
  return reference;
}

class CatTimes : public ::testing::TestWithParam<Case> {};

TEST_P(CatTimes, GraderEqualsAllPairsStep) {
  const Case& c = GetParam();
  int stops = 0;
  std::set<std::string> verdictLines;
  for (int contest = 0; contest < c.Contests; ++contest) {
    SCOPED_TRACE("contest " + std::to_string(contest));
    std::mt19937 random(static_cast<std::uint32_t>(contest));
    std::vector<TestFiles> tests;
    for (int test = 0; test < TestsAContest; ++test) tests.push_back(RandomTest(c, random));
    TempTree box;
    PlaceContest(box, tests);
    const Graded reference = ExpectAlike(box);
    if (reference.Run.ExitCode != 0) ++stops;
    for (std::size_t at = reference.GradeFile.find(".1 "); at != std::string::npos;
         at = reference.GradeFile.find(".1 ", at + 1)) {
      verdictLines.insert(reference.GradeFile.substr(at, reference.GradeFile.find('\r', at) - at));
    }
    if (::testing::Test::HasFailure()) return;
  }
  if (c.Stops == Case::Never) {
    EXPECT_EQ(stops, 0);
  } else {
    EXPECT_GT(stops, 0);
    EXPECT_LT(stops, c.Contests);
  }
  // The walks reach more than one verdict, the correct one among them.
  EXPECT_GE(verdictLines.size(), 3u);
  EXPECT_TRUE(verdictLines.contains(".1 HELYES"));
}

INSTANTIATE_TEST_SUITE_P(RandomContests, CatTimes, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* c = info.param.Name; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// The bound of the one-row form is tight: with two vertices whose edges
// 1->2 and 2->1 both take 16384 the all-pairs step sums 32768 and stops with
// 215; at 16383 it sums 32766, and vertex 1, whose one edge takes 16383,
// is a hole that the mouse reaches first.
TEST(CatTimesBound, EdgesOf16384StopAndOf16383AreJudged) {
  for (const int time : {16383, 16384}) {
    SCOPED_TRACE("both edges " + std::to_string(time));
    const std::string t = std::to_string(time);
    TempTree box;
    PlaceContest(box, {{CrLf({"2 2", "1 2", "1 2 " + t + " 1", "2 1 " + t + " 1"}), CrLf({"1"}),
                        CrLf({"2 1"})}});
    const Graded reference = ExpectAlike(box);
    if (time == 16384) {
      EXPECT_EQ(reference.Run.ExitCode, 215);
      EXPECT_TRUE(IsStopLine(reference.Run.Console, 215)) << reference.Run.Console;
      EXPECT_EQ(reference.GradeFile, "");
    } else {
      EXPECT_EQ(reference.Run.ExitCode, 0);
      EXPECT_EQ(reference.GradeFile, "  1\r\n 1.1 HELYES\r\n1 \r\n");
    }
  }
}

}  // namespace
}  // namespace grader::testing
