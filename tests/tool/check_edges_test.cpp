// gradkit check at the edges of valid data, each on a fixture of its own:
// times of 0, N = 100 with a start at vertex N, a vertex pair given three
// times, and a DEL byte in what the check shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct TestFiles {
  std::vector<std::string> Input;
  std::string Expected;  // the expected output's line
};

// A data directory of the task macska with these tests, one score row.
void WriteData(const TempTree& tree, const std::vector<TestFiles>& tests) {
  std::string points;
  for (std::size_t i = 0; i < tests.size(); ++i) points += i == 0 ? "5" : " 5";
  tree.Write("data/verseny.dat",
             CrLf({"1", "macska", "1", std::to_string(tests.size()), "1", points}));
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    tree.Write("data/macska.be" + id, CrLf(tests[i].Input));
    tree.Write("data/macska.ki" + id, CrLf({tests[i].Expected}));
  }
}

RunResult Check(const TempTree& tree, bool asJson) {
  std::vector<std::string> arguments = {"check", "data", "--task", "macska"};
  if (asJson) arguments.push_back("--json");
  return Gradkit(arguments, tree.Root());
}

// Valid data at its edges checks clean: no finding but the contest file's
// note, and each test's escape found as the expected output says.
TEST(CheckEdges, DataAtItsEdgesIsClean) {
  const std::vector<TestFiles> tests = {
      // Times of 0 for the cat and the mouse: the mouse reaches 3 at once,
      // the cat only after 5; the cat reaches 4 at once.
      {{"4 3", "1 2", "1 3 5 5", "2 3 0 0", "1 4 0 0"}, "2 3"},
      // N = 100, the mouse starting at vertex 100.
      {{"100 1", "1 100", "100 99 5 1"}, "100 99"},
      // N = 100, the cat starting at vertex 100.
      {{"100 1", "100 1", "1 2 5 1"}, "1 2"},
  };
  TempTree tree;
  WriteData(tree, tests);
  const RunResult plain = Check(tree, false);
  EXPECT_EQ(plain.ExitCode, 0) << plain.Console << plain.Errors;
  for (const std::string summary :
       {"test 1 (macska.be1): N = 4, M = 3, the mouse escapes: 2 3: 0 errors, 0 warnings",
        "test 2 (macska.be2): N = 100, M = 1, the mouse escapes: 100 99: 0 errors, 0 warnings",
        "test 3 (macska.be3): N = 100, M = 1, the mouse escapes: 1 2: 0 errors, 0 warnings"}) {
    EXPECT_NE(plain.Console.find(summary), std::string::npos) << summary << "\n" << plain.Console;
  }
  const json report = json::parse(Check(tree, true).Console);
  EXPECT_EQ(report["errors"], 0);
  EXPECT_EQ(report["warnings"], 0);
  for (const json& finding : report["findings"]) {
    EXPECT_EQ(finding["code"], "contest-file") << finding.dump();
  }
}

// A pair given three times: the last counts, and each repeat names the
// line that gave the pair first.
TEST(CheckEdges, APairGivenThreeTimesNamesItsFirstLine) {
  TempTree tree;
  WriteData(tree, {{{"3 4", "1 2", "2 3 1 5", "2 3 1 6", "2 3 1 7", "1 3 1 1"}, "0"}});
  const RunResult plain = Check(tree, false);
  EXPECT_EQ(plain.ExitCode, 1) << plain.Console;
  for (const int line : {4, 5}) {
    EXPECT_NE(plain.Console.find("macska.be1:" + std::to_string(line) +
                                 ": warning: [duplicate-edge] the pair 2 -> 3 is given again "
                                 "(first on line 3): the last one counts\n"),
              std::string::npos)
        << line << "\n"
        << plain.Console;
  }
  EXPECT_NE(plain.Console.find("0 errors, 2 warnings"), std::string::npos) << plain.Console;
}

// A DEL byte of the data is shown as \x7F in both forms of the output,
// never sent to the terminal as it is.
TEST(CheckEdges, ADelByteIsShownEscaped) {
  TempTree tree;
  WriteData(tree, {{{"3 2", "1 2", "2 3 1 5\x7F", "1 3 1 1"}, "0"}});
  const RunResult plain = Check(tree, false);
  EXPECT_EQ(plain.ExitCode, 2);
  EXPECT_NE(plain.Console.find("macska.be1:3: error: [format] edge group 1: \"5\\x7F\" is not a "
                               "number"),
            std::string::npos)
      << plain.Console;
  EXPECT_EQ(plain.Console.find('\x7F'), std::string::npos);
  const RunResult asJson = Check(tree, true);
  EXPECT_EQ(asJson.Console.find('\x7F'), std::string::npos);
  const json report = json::parse(asJson.Console);
  bool found = false;
  for (const json& finding : report["findings"]) {
    found = found || finding["message"].get<std::string>().find("\"5\\x7F\" is not a number") !=
                         std::string::npos;
  }
  EXPECT_TRUE(found) << asJson.Console;
}

}  // namespace
}  // namespace grader::testing
