// index.html as gradkit writes it: its title, each task's facts in the
// grid's head, the verdicts with their marks, languages and legend, and one
// cell across the tests where a contestant has no program or no result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// One task of three tests and its grader, which hands in each contestant's
// answer.txt as the grade file.
class ResultsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(Contest() / "data" / "verseny.dat", "1\r\nLAP\r\n1.5\r\n3\r\n1\r\n1 2 30\r\n");
    WriteScriptGrader(Contest() / "data" / "lap.exe", "cat answer.txt > LAP.grd");
    const fs::path people = Contest() / "contestants";
    WriteBytes(people / "eva" / "answer.txt",
               "  1  0  0\r\n 1.1 HELYES\r\n 2.1 TEST ERROR: Test input not found\r\n"
               " 3.1 HIBA: Id\xF5limit t\xFAll\xE9p\xE9s\r\n1 -1 300 \r\n");
    WriteBytes(people / "feri" / "answer.txt",
               "  0  0  0\r\n 1.1 HIBA: nincs EXE \xE1llom\xE1ny!\r\n 2.1 \r\n 3.1 \r\n"
               "-1 -1 -1 \r\n");
    fs::create_directories(people / "gizi");  // no answer: the grader fails
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  std::string Page() const { return FileBytes(Contest() / "results" / "report" / "index.html"); }
  TempTree tree_;
};

TEST_F(ResultsPage, ShowsEachCellsVerdictMarkAndLanguage) {
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 1);
  const std::string page = Page();
  for (const std::string part : {
           // the task's facts, and each test's points under its number
           "<p class=\"facts\">3 tests, time limit 1.5 s; under each test's number its "
           "points.</p>",
           "<th scope=\"col\" class=\"test\">3<span class=\"points\">30 p</span></th>",
           // each cell a mark and a short code, the time, and the whole in its title
           "<tr><th scope=\"row\" class=\"name\">eva</th><td class=\"correct\" "
           "title=\"HELYES; 0.05 s\"><span class=\"verdict\"><span class=\"mark\">\xE2\x9C\x93"
           "</span>&nbsp;OK</span><span class=\"time\">0.05 s</span></td>"
           "<td class=\"test-error\" title=\"TEST ERROR: Test input not found\"><span "
           "class=\"verdict\"><span class=\"mark\">!</span>&nbsp;TE</span></td>"
           "<td class=\"time-limit\" title=\"HIBA: Id\xC5\x91limit t\xC3\xBAll\xC3\xA9p\xC3\xA9s; "
           "16.48 s\"><span class=\"verdict\"><span class=\"mark\">\xE2\x97\x94</span>&nbsp;TL"
           "</span><span class=\"time\">16.48 s</span></td><td class=\"number score\">1</td></tr>",
           // no program: one cell across the tests
           "<tr><th scope=\"row\" class=\"name\">feri</th><td colspan=\"3\" "
           "class=\"no-program\"><span class=\"verdict\"><span class=\"mark\">\xE2\x88\x85</span>"
           "&nbsp;<span lang=\"hu\">HIBA: nincs EXE \xC3\xA1llom\xC3\xA1ny!</span></span></td>"
           "<td class=\"number score\">0</td></tr>",
           // a failed run: one cell saying what went wrong, and no score
           "<tr><th scope=\"row\" class=\"name\">gizi</th><td colspan=\"3\" "
           "class=\"failed\"><span class=\"verdict\">exit 1</span></td>"
           "<td class=\"number score failed\"></td></tr>",
           // the legend: each verdict's mark and code, its text in its language (a
           // Hungarian one marked so, an English one in the page's) and its kind, in
           // a fixed order of kinds
           "<ul class=\"legend\"><li><span class=\"key correct\">\xE2\x9C\x93&nbsp;OK</span>"
           "<span lang=\"hu\">HELYES</span> <span class=\"kind\">(correct)</span></li>"
           "<li><span class=\"key time-limit\">\xE2\x97\x94&nbsp;TL</span><span lang=\"hu\">"
           "HIBA: Id\xC5\x91limit t\xC3\xBAll\xC3\xA9p\xC3\xA9s</span> <span class=\"kind\">(over "
           "the time limit)</span></li>"
           "<li><span class=\"key no-program\">\xE2\x88\x85&nbsp;NP</span><span lang=\"hu\">"
           "HIBA: nincs EXE \xC3\xA1llom\xC3\xA1ny!</span> <span class=\"kind\">(no program "
           "handed in)</span></li>"
           "<li><span class=\"key test-error\">!&nbsp;TE</span>TEST ERROR: Test input not found "
           "<span class=\"kind\">(test data missing)</span></li>"
           "<li><span class=\"key failed\">&nbsp;</span>the run failed: nothing counts</li></ul>",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }
  EXPECT_EQ(page.find("<html lang=\"en\">"), page.find("<html"));
}

// Wrong answers each get a code of their own, numbered as they first
// appear rank by rank, the same in the cells and the legend.
TEST_F(ResultsPage, NumbersEachWrongAnswerOnce) {
  const fs::path people = Contest() / "contestants";
  WriteBytes(people / "hanna" / "answer.txt",
             "  0  0  1\r\n 1.1 HIBA: van megold\xA0s\r\n 2.1 HIBA: a macska elfogja az egeret\r\n"
             " 3.1 HELYES\r\n1 1 1 \r\n");
  WriteBytes(people / "ida" / "answer.txt",
             "  0  0  0\r\n 1.1 HIBA: a macska elfogja az egeret\r\n 2.1 HIBA: van megold\xA0s\r\n"
             " 3.1 HIBA: hib\xA0s sorsz\xA0m\r\n1 1 1 \r\n");
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 1);
  const std::string page = Page();
  // hanna (30 points) ranks above ida (0): her two wrong answers come first.
  for (const std::string part : {
           "<span class=\"key wrong\">\xE2\x9C\x97&nbsp;W1</span><span lang=\"hu\">HIBA: van "
           "megold\xC3\xA1s</span>",
           "<span class=\"key wrong\">\xE2\x9C\x97&nbsp;W2</span><span lang=\"hu\">HIBA: a macska "
           "elfogja az egeret</span>",
           "<span class=\"key wrong\">\xE2\x9C\x97&nbsp;W3</span><span lang=\"hu\">HIBA: "
           "hib\xC3\xA1s "
           "sorsz\xC3\xA1m</span>",
           "<tr><th scope=\"row\" class=\"name\">ida</th><td class=\"wrong\" title=\"HIBA: a "
           "macska "
           "elfogja az egeret; 0.05 s\"><span class=\"verdict\"><span class=\"mark\">\xE2\x9C\x97"
           "</span>&nbsp;W2</span>",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  }
}

TEST_F(ResultsPage, IsTitledByTheContestsDirectoryOrByTitle) {
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 1);
  EXPECT_NE(Page().find("<title>contest: results</title>"), std::string::npos);
  EXPECT_NE(Page().find("<h1>contest</h1>"), std::string::npos);

  // The same name when the contest is given as "." or with a trailing "/".
  const std::string first = Page();
  ASSERT_EQ(Gradkit({"report", "."}, Contest()).ExitCode, 1);
  EXPECT_EQ(Page(), first);
  ASSERT_EQ(Gradkit({"report", "contest/"}, tree_.Root()).ExitCode, 1);
  EXPECT_EQ(Page(), first);

  // --title names it otherwise, as text.
  for (const std::string command : {"grade", "report"}) {
    ASSERT_EQ(Gradkit({command, "contest", "--title", "<b>D\xC3\xB6nt\xC5\x91 & \"final\"\xFF"},
                      tree_.Root())
                  .ExitCode,
              1);
    const std::string page = Page();
    const std::string shown = "&lt;b&gt;D\xC3\xB6nt\xC5\x91 &amp; &quot;final&quot;\\xFF";
    EXPECT_NE(page.find("<title>" + shown + ": results</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h1>" + shown + "</h1>"), std::string::npos) << command;
    EXPECT_EQ(page.find("<b>"), std::string::npos);
  }
}

}  // namespace
}  // namespace grader::testing
