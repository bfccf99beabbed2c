// How each test's run by gradkit run ended, as the report tells it: in
// results.json, and in the test's cell of the page (a word or two, and the
// whole in the cell's title).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The first test's cell of `name` in the page's grid.
std::string FirstCell(const std::string& page, const std::string& name) {
  const std::string row = "<tr><th scope=\"row\" class=\"name\">" + name + "</th><td";
  const std::size_t at = page.find(row);
  if (at == std::string::npos) return {};
  const std::size_t end = page.find("</td>", at);
  return page.substr(at + row.size(), end - at - row.size());
}

// Without the box (the report's telling is the same either way), so that
// the test needs no sandbox of the machine.
TEST_F(RunContest, TheReportTellsHowEachTestsRunEnded) {
  struct Case {
    std::string Name;
    std::string Body;
    std::string End;    // empty for a clean exit
    std::string Short;  // in the cell
  };
  const Case cases[] = {
      {"clean", AnswerScript(), "", ""},
      {"exit3", "exit 3", "exit 3", "exit 3"},
      {"crash", "kill -SEGV $$", "crashed (signal 11)", "sig 11"},
      {"spin", "while :; do :; done", "killed for processor time", "CPU"},
      {"sleeper", "exec sleep 100", "killed for wall time", "wall"},
      {"output", "head -c 2000000 /dev/zero", "killed for output", "output"},
  };
  // The sleeper alone gets a short wall limit: under a long one the spinner
  // reaches its processor-time kill however busy the machine is.
  for (const Case& test : cases) {
    if (test.Name != "sleeper") Script(test.Name, test.Body);
  }
  WriteBytes(Dir("text") / "MACSKA.exe", "echo hello\n");  // neither ELF nor script
  const RunResult run =
      Run({"--no-sandbox", "--wall-limit", "60", "--output-limit", "1"}, std::size(cases));
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  for (const Case& test : cases) {
    if (test.Name == "sleeper") Script(test.Name, test.Body);
  }
  const RunResult sleeper =
      Run({"--no-sandbox", "--wall-limit", "1", "--one", "sleeper", "MACSKA"}, 1);
  ASSERT_EQ(sleeper.ExitCode, 0) << sleeper.Errors;
  const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
  ASSERT_EQ(grade.ExitCode, 0) << grade.Errors;

  const json results = json::parse(FileBytes(Contest() / "results" / "report" / "results.json"));
  const std::string page = FileBytes(Contest() / "results" / "report" / "index.html");
  std::map<std::string, json> tests;
  for (const json& contestant : results["contestants"]) {
    tests[contestant["name"]] = contestant["tasks"][0]["tests"];
  }
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"text", "", "not started: neither an ELF executable nor a #! script", "not run"});
  for (const Case& test : all) {
    ASSERT_TRUE(tests.contains(test.Name)) << test.Name;
    const json first = tests[test.Name][0];
    const std::string cell = FirstCell(page, test.Name);
    ASSERT_FALSE(cell.empty()) << test.Name;
    if (test.End.empty()) {
      EXPECT_FALSE(first.contains("run_end")) << test.Name << ": " << first.dump();
      EXPECT_EQ(cell.find("class=\"end\""), std::string::npos) << test.Name << ": " << cell;
    } else {
      EXPECT_EQ(first["run_end"], test.End) << test.Name << ": " << first.dump();
      EXPECT_NE(cell.find("<span class=\"end\">" + test.Short + "</span>"), std::string::npos)
          << test.Name << ": " << cell;
      EXPECT_NE(cell.find("; " + test.End + "\">"), std::string::npos) << test.Name << ": " << cell;
    }
    // Both tests were run the same way.
    EXPECT_EQ(tests[test.Name][1].value("run_end", ""), test.End) << test.Name;
  }
}

}  // namespace
}  // namespace grader::testing
