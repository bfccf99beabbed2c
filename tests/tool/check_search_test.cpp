// The search of gradkit check against the grader: a path it returns is
// judged correct by the grader's own judge, and where it finds none, no walk
// of a brute-force enumeration is judged correct. Random graphs, with
// negative times and cycles; and the junk check catching a wrong search.
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checker/answer.h"
#include "checker/test_graph.h"
#include "gtest/gtest.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_tree.h"
#include "tool/contest/grader_step.h"
#include "tool/data/files.h"
#include "tool/data/findings.h"
#include "tool/data/judge.h"
#include "tool/data/junk.h"
#include "tool/data/search.h"
#include "tool/data/test_input.h"

namespace {

using grader::NoEdgeTime;
using grader::TestGraph;
using grader::testing::TempFile;
using namespace grader::tool;

struct Spread {
  int MaxVertices;
  int NegativePercent;  // how often an edge time is negative
};

// A random graph after the grader's distance step; false when that step
// stops (a cat cycle of negative total can overflow it).
bool RandomGraph(std::mt19937& random, const Spread& spread, TestGraph& graph) {
  std::uniform_int_distribution<int> count(1, spread.MaxVertices);
  const int n = count(random);
  std::uniform_int_distribution<int> vertex(1, n);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> positive(0, 30);
  std::uniform_int_distribution<int> negative(-12, -1);
  graph = TestGraph{};
  graph.VertexCount = n;
  graph.CatStart = vertex(random);
  graph.MouseStart = vertex(random);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      graph.CatTime.At(i, j) = NoEdgeTime;
      graph.MouseTime.At(i, j) = NoEdgeTime;
    }
  }
  std::uniform_int_distribution<int> edges(0, 2 * n);
  graph.EdgeCount = edges(random);
  const auto time = [&] {
    return static_cast<std::int16_t>(percent(random) < spread.NegativePercent ? negative(random)
                                                                              : positive(random));
  };
  for (int e = 0; e < graph.EdgeCount; ++e) {
    const int from = vertex(random);
    const int to = vertex(random);
    graph.CatTime.At(from, to) = percent(random) < 10 ? time() : positive(random);
    graph.MouseTime.At(from, to) = time();
  }
  return !RunGraderStep([&] { grader::ComputeCatDistances(graph); }).Ended;
}

std::string Line(const std::vector<std::int32_t>& walk) {
  std::ostringstream out;
  for (std::size_t i = 0; i < walk.size(); ++i) out << (i == 0 ? "" : " ") << walk[i];
  out << "\r\n";
  return out.str();
}

class Judge {
 public:
  explicit Judge(const TestGraph& graph) : graph_(graph) {}

  std::string Verdict(const std::string& answer) const {
    const TempFile output(answer);
    const JudgeOutcome outcome = RunJudgeAnswer(graph_, 1, expected_.Name(), output.Name());
    EXPECT_FALSE(outcome.Step.Ended);
    EXPECT_TRUE(IsVerdict(outcome.Message)) << outcome.Message;
    return outcome.Message;
  }

  // Some walk from the mouse's start of at most `steps` steps is judged
  // correct. A walk judged caught or wrong at some vertex is not extended:
  // the judge reads the same vertices first and stops at the same place.
  bool AnyWalkCorrect(std::vector<std::int32_t>& walk, int steps) const {
    const std::string verdict = Verdict(Line(walk));
    if (verdict == CorrectVerdict()) return true;
    if (verdict != grader::VerdictTexts[static_cast<std::size_t>(grader::Verdict::NotAHole)] ||
        steps == 0) {
      return false;
    }
    for (std::int32_t next = 1; next <= graph_.VertexCount; ++next) {
      walk.push_back(next);
      const bool found = AnyWalkCorrect(walk, steps - 1);
      walk.pop_back();
      if (found) return true;
    }
    return false;
  }

 private:
  const TestGraph& graph_;
  TempFile expected_{"1\r\n"};  // a solution exists: the path is walked
};

std::string PathText(const MousePath& path) {
  std::ostringstream out;
  WritePath(out, path);
  out << "\r\n";
  return out.str();
}

TEST(ToolCheckSearch, AgreesWithTheGradersJudgeOnSmallGraphs) {
  std::mt19937 random(7);
  int graphs = 0;
  int withPath = 0;
  for (int round = 0; round < 400; ++round) {
    TestGraph graph;
    if (!RandomGraph(random, {4, round % 2 == 0 ? 0 : 35}, graph)) continue;
    ++graphs;
    SCOPED_TRACE(round);
    const SearchResult search = FindMousePath(graph);
    const Judge judge(graph);
    std::vector<std::int32_t> walk = {graph.MouseStart};
    const bool bruteForce = judge.AnyWalkCorrect(walk, 6);
    if (search.Exists) {
      ++withPath;
      EXPECT_EQ(judge.Verdict(PathText(search.Path)), CorrectVerdict())
          << DescribePath(search.Path);
      EXPECT_TRUE(AcceptsPath(graph, ExpandPath(search.Path, PathLength(search.Path))));
    } else {
      EXPECT_FALSE(bruteForce);
    }
    if (bruteForce) {
      EXPECT_TRUE(search.Exists);
    }
  }
  EXPECT_GT(graphs, 300);
  EXPECT_GT(withPath, 50);
  EXPECT_LT(withPath, graphs - 50);
}

TEST(ToolCheckSearch, PathsOnLargerGraphsWithNegativeCyclesAreJudgedCorrect) {
  std::mt19937 random(11);
  int loops = 0;
  for (int round = 0; round < 300; ++round) {
    TestGraph graph;
    if (!RandomGraph(random, {40, 30}, graph)) continue;
    SCOPED_TRACE(round);
    const SearchResult search = FindMousePath(graph);
    if (!search.Exists) continue;
    loops += search.Path.Repeats > 0 ? 1 : 0;
    EXPECT_EQ(Judge(graph).Verdict(PathText(search.Path)), CorrectVerdict())
        << DescribePath(search.Path);
  }
  EXPECT_GT(loops, 0);
}

// The mouse starts at 1 and must reach the hole 3 before the cat's 5; the
// step there costs 20, so it first walks 1 -> 2 -> 1 (total -1) sixteen times.
TEST(ToolCheckSearch, WalksANegativeCycleAsOftenAsNeeded) {
  TestGraph graph;
  graph.VertexCount = 4;
  graph.CatStart = 4;
  graph.MouseStart = 1;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      graph.CatTime.At(i, j) = NoEdgeTime;
      graph.MouseTime.At(i, j) = NoEdgeTime;
    }
  }
  graph.CatTime.At(4, 3) = 5;
  graph.CatTime.At(1, 2) = 50;
  graph.CatTime.At(2, 1) = 50;
  graph.MouseTime.At(1, 2) = 0;
  graph.MouseTime.At(2, 1) = -1;
  graph.MouseTime.At(1, 3) = 20;
  ASSERT_FALSE(RunGraderStep([&] { grader::ComputeCatDistances(graph); }).Ended);

  const SearchResult search = FindMousePath(graph);
  ASSERT_TRUE(search.Exists);
  const std::vector<std::int32_t> path = ExpandPath(search.Path, PathLength(search.Path));
  EXPECT_EQ(path.size(), 34U) << DescribePath(search.Path);
  const Judge judge(graph);
  EXPECT_EQ(judge.Verdict(Line(path)), CorrectVerdict());
  std::vector<std::int32_t> shorter(path.begin() + 2, path.end());  // one round less
  shorter.front() = 1;
  EXPECT_EQ(judge.Verdict(Line(shorter)),
            grader::VerdictTexts[static_cast<std::size_t>(grader::Verdict::Caught)]);
}

TEST(ToolCheckSearch, JunkCheckCatchesACorrectVerdictTheSearchDoesNotAccept) {
  grader::testing::TempTree box;
  box.Write("data/m.be1", grader::testing::CrLf({"3 2", "1 2", "2 3 1 5", "1 3 1 1"}));
  box.Write("data/m.ki1", grader::testing::CrLf({"0"}));
  DataFile input = LocateDataFile(box.Data(), "m.be1");
  const DataFile expected = LocateDataFile(box.Data(), "m.ki1");
  CheckReport report;
  ASSERT_TRUE(LoadDataFile(report, input, 1, "test input"));
  const InputCheck check = CheckTestInput(report, input, 1, false);
  ASSERT_TRUE(check.Judgeable);
  ASSERT_FALSE(FindMousePath(check.Graph).Exists);

  CheckJunk(report, input, expected, 1, check, FindMousePath(check.Graph), true, box.Work());
  EXPECT_EQ(CountOf(report, Severity::Error), 0);
  const SearchResult wrong{true, {{2, 3}, {}, 0, {}}};  // a search that went wrong
  CheckJunk(report, input, expected, 1, check, wrong, true, box.Work());
  ASSERT_GT(CountOf(report, Severity::Error), 0);
  EXPECT_EQ(report.Findings.front().Code, CheckCode::Junk);
  EXPECT_NE(report.Findings.front().Message.find("an empty output"), std::string::npos);
}

}  // namespace
