// index.html as a browser shows it: headless Chromium loads the page from the
// disk with no network and dumps the document it built, which must hold the
// ranking rows, the verdicts in UTF-8 and a name full of markup as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Chromium = "/usr/bin/chromium";

TEST(BrowserView, ShowsTheRankingVerdictsAndNamesAsText) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  CopyExampleContest(contest);
  fs::copy(contest / "contestants" / "bence", contest / "contestants" / "<i>x&amp;");
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree.Root()).ExitCode, 0);

  std::vector<std::string> command{Chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (tree.Root() / "profile").string()};
  if (::geteuid() == 0) command.emplace_back("--no-sandbox");  // root cannot use its sandbox
  command.emplace_back("--dump-dom");
  command.push_back("file://" + (contest / "results" / "index.html").string());
  const RunResult browser = RunCommand(command, tree.Root(), {"HOME=" + tree.Root().string()});
  ASSERT_EQ(browser.ExitCode, 0) << browser.Errors;
  const std::string& dom = browser.Console;

  // The ranking: rank, name, MACSKA, total; bence and the copy of him tie.
  const std::string row = R"(<tr><td class="number rank">{}</td><td class="name">{}</td>)"
                          R"(<td class="number score">{}</td><td class="number total">{}</td>)";
  for (const auto& [rank, name, total] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"1", "anna", "100"},
           {"2", "&lt;i&gt;x&amp;amp;", "40"},
           {"2", "bence", "40"},
           {"4", "csaba", "0"}}) {
    std::string expected = row;
    for (const std::string& part : {rank, name, total, total}) {
      expected.replace(expected.find("{}"), 2, part);
    }
    EXPECT_NE(dom.find(expected), std::string::npos) << expected << "\n" << dom;
  }
  // The name became text, not an element.
  EXPECT_EQ(dom.find("<i>"), std::string::npos);
  // Verdicts decoded from both code pages.
  for (const std::string verdict :
       {"HIBA: nincs megold\xC3\xA1s", "HIBA: Id\xC5\x91limit t\xC3\xBAll\xC3\xA9p\xC3\xA9s",
        "HIBA: az \xC3\xBAt nem az B-valeg\xC3\xA9rjukn\xC3\xA1l v\xC3\xA9gz\xC5\x91"
        "dik",
        "HIBA: nincs EXE \xC3\xA1llom\xC3\xA1ny!"}) {
    EXPECT_NE(dom.find("<span class=\"verdict\">" + verdict + "</span>"), std::string::npos)
        << verdict;
  }
  EXPECT_NE(dom.find("<span class=\"time\">7.14 s</span>"), std::string::npos);
}

}  // namespace
}  // namespace grader::testing
