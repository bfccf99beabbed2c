// index.html as people see it, in headless Chromium loading the page from the
// disk with no network: the document it builds (names as text, verdicts in
// UTF-8), the page printed to PDF and read back word by word with pdftotext
// (the ranking on page 1, every column of every grid on paper), and the page
// in a 400 px wide window (the page itself never scrolls sideways).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "checker/answer.h"
#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Chromium = "/usr/bin/chromium";
constexpr const char* PdfToText = "/usr/bin/pdftotext";

// Runs Chromium headless on `page` with `arguments`, with a fresh profile.
RunResult Browse(const TempTree& tree, const std::vector<std::string>& arguments,
                 const fs::path& page) {
  const fs::path profile = tree.Root() / "profile";
  fs::remove_all(profile);
  std::vector<std::string> command{Chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.string()};
  if (::geteuid() == 0) command.emplace_back("--no-sandbox");  // root cannot use its sandbox
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back("file://" + page.string());
  return RunCommand(command, tree.Root(), {"HOME=" + tree.Root().string()});
}

TEST(BrowserView, ShowsTheRankingVerdictsAndNamesAsText) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  CopyExampleContest(contest);
  fs::copy(contest / "contestants" / "bence", contest / "contestants" / "<i>x&amp;");
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree.Root()).ExitCode, 0);

  const RunResult browser =
      Browse(tree, {"--dump-dom"}, contest / "results" / "report" / "index.html");
  ASSERT_EQ(browser.ExitCode, 0) << browser.Errors;
  const std::string& dom = browser.Console;

  // The ranking: rank, name, MACSKA, total; bence and the copy of him tie.
  const std::string row =
      R"(<tr><td class="number rank">{}</td><th scope="row" class="name">{}</th>)"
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
    EXPECT_NE(dom.find("<span lang=\"hu\">" + verdict + "</span>"), std::string::npos) << verdict;
  }
  EXPECT_NE(dom.find("<span class=\"time\">7.14 s</span>"), std::string::npos);
}

// The example contest beside a task of the most tests a task can have, each
// verdict the longest the checker writes, for a dozen contestants, one of
// them with a long name; the title is one long word.
class WidePage : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyExampleContest(Contest());
    std::string contestFile = FileBytes(Contest() / "data" / "verseny.dat");
    std::string points;
    for (int test = 1; test <= 20; ++test) points += (test > 1 ? " " : "") + std::to_string(test);
    contestFile.replace(0, 3, "4\r\nSZELES\r\n2\r\n20\r\n1\r\n" + points + "\r\n");
    WriteBytes(Contest() / "data" / "verseny.dat", contestFile);
    std::string grades = "  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\r\n";
    for (int test = 1; test <= 20; ++test) {
      grades += (test < 10 ? " " : "") + std::to_string(test) + ".1 " +
                std::string(VerdictTexts[static_cast<int>(Verdict::NotAHole)]) + "\r\n";
    }
    grades += "12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 12 \r\n";
    WriteScriptGrader(Contest() / "data" / "szeles.exe", "cat \"$0.answer\" > SZELES.grd");
    WriteBytes(Contest() / "data" / "szeles.exe.answer", grades);
    for (int i = 1; i <= 9; ++i) {
      fs::copy(Contest() / "contestants" / "anna",
               Contest() / "contestants" / ("contestant-" + std::to_string(i)));
    }
    fs::copy(Contest() / "contestants" / "bence", Contest() / "contestants" / LongName());
  }
  static std::string LongName() { return "Szentgy\xC3\xB6rgyi-" + std::string(40, 'x'); }
  static std::string Title() { return "Megyei-d\xC3\xB6nt\xC5\x91-" + std::string(60, 'y'); }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Page() const { return Contest() / "results" / "report" / "index.html"; }
  // Prints `file` to PDF: the ranking on page 1, each grid whole on a
  // landscape page of its own.
  void ExpectPrintedWhole(const fs::path& file);
  void Grade() {
    const RunResult run = Gradkit({"grade", "contest", "--title", Title()}, tree_.Root());
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  }
  TempTree tree_;
};

struct PdfWord {
  double XMin, YMin, XMax, YMax;
  std::string Text;
};

struct PdfPage {
  double Width, Height;
  std::vector<PdfWord> Words;
};

// The pages of pdftotext -bbox: each page's size and each word's box.
std::vector<PdfPage> PdfPages(const std::string& xhtml) {
  std::vector<PdfPage> pages;
  const std::regex item(
      R"re(<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), item);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& match = *it;
    if (match[1].matched) {
      pages.push_back({std::stod(match[1]), std::stod(match[2]), {}});
    } else if (!pages.empty()) {
      pages.back().Words.push_back({std::stod(match[3]), std::stod(match[4]), std::stod(match[5]),
                                    std::stod(match[6]), match[7]});
    }
  }
  return pages;
}

bool Holds(const PdfPage& page, const std::string& text) {
  for (const PdfWord& word : page.Words) {
    if (word.Text == text) return true;
  }
  return false;
}

// The words on the line of the grid's head, those level with its "Score",
// from left to right.
std::vector<std::string> HeadLine(const PdfPage& page) {
  std::vector<PdfWord> line;
  for (const PdfWord& score : page.Words) {
    if (score.Text != "Score") continue;
    for (const PdfWord& word : page.Words) {
      if (word.YMin < score.YMax && word.YMax > score.YMin) line.push_back(word);
    }
    break;
  }
  std::sort(line.begin(), line.end(),
            [](const PdfWord& a, const PdfWord& b) { return a.XMin < b.XMin; });
  std::vector<std::string> texts;
  for (const PdfWord& word : line) texts.push_back(word.Text);
  return texts;
}

TEST_F(WidePage, PrintsTheRankingFirstAndEachGridWhole) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  if (!fs::exists(PdfToText)) GTEST_SKIP() << "pdftotext is not installed at " << PdfToText;
  Grade();
  // The organiser's page and the public one print alike.
  for (const fs::path& file : {Page(), Page().parent_path() / "public.html"}) {
    SCOPED_TRACE(file.filename().string());
    ExpectPrintedWhole(file);
  }
}

void WidePage::ExpectPrintedWhole(const fs::path& file) {
  const fs::path pdf = tree_.Root() / "page.pdf";
  const RunResult print =
      Browse(tree_, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string()}, file);
  ASSERT_EQ(print.ExitCode, 0) << print.Errors;
  const RunResult text = RunCommand({PdfToText, "-bbox", pdf.string(), "-"}, tree_.Root());
  ASSERT_EQ(text.ExitCode, 0) << text.Errors;
  const std::vector<PdfPage> pages = PdfPages(text.Console);
  ASSERT_GE(pages.size(), 3u) << text.Console;

  // Page 1: the ranking, every contestant in it, and no grid.
  EXPECT_TRUE(Holds(pages[0], "Ranking")) << text.Console;
  for (const std::string name : {"anna", "bence", "csaba", "contestant-9"}) {
    EXPECT_TRUE(Holds(pages[0], name)) << name;
  }
  EXPECT_FALSE(Holds(pages[0], "Score"));

  // Each grid's head on a landscape page of its own, every column on paper.
  for (const auto& [task, tests] :
       std::vector<std::pair<std::string, int>>{{"SZELES", 20}, {"MACSKA", 14}}) {
    std::vector<std::string> expected{"Contestant"};
    for (int test = 1; test <= tests; ++test) expected.push_back(std::to_string(test));
    expected.push_back("Score");
    int found = 0;
    for (std::size_t p = 1; p < pages.size(); ++p) {
      if (!Holds(pages[p], task)) continue;
      ++found;
      EXPECT_EQ(HeadLine(pages[p]), expected) << task << " on page " << p + 1;
      EXPECT_GT(pages[p].Width, pages[p].Height) << task << " on page " << p + 1;
    }
    EXPECT_EQ(found, 1) << task;
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const PdfWord& word : pages[p].Words) {
      EXPECT_TRUE(word.XMin >= 0 && word.XMax <= pages[p].Width)
          << word.Text << " on page " << p + 1;
    }
  }
}

TEST_F(WidePage, At400PixelsOnlyTheGridsScrollAndTheNamesStay) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  Grade();
  // The page as it is, in a frame 400 px wide (a headless window is never
  // narrower than 500), and a probe that scrolls its first grid to the end
  // and writes down the widths and where the first name is then.
  const std::string frame = R"(<!DOCTYPE html>
<html><body style="margin: 0">
<iframe id="page" src="index.html" style="width: 400px; height: 800px; border: 0"></iframe>
<script>
const frame = document.getElementById("page");
frame.addEventListener("load", () => {
  const page = frame.contentDocument;
  const box = page.querySelector(".grid").parentElement;
  box.scrollLeft = box.scrollWidth;
  const name = page.querySelector(".grid tbody th");
  document.body.dataset.probe = [frame.contentWindow.innerWidth,
    page.documentElement.scrollWidth, page.documentElement.clientWidth,
    box.scrollWidth > box.clientWidth,
    Math.round(name.getBoundingClientRect().left),
    Math.round(box.getBoundingClientRect().left)].join(" ");
});
</script>
</body></html>
)";
  const fs::path probe = Contest() / "results" / "report" / "probe.html";
  WriteBytes(probe, frame);
  // The frame's page is another file; only this flag lets the probe read it.
  const RunResult browser = Browse(tree_, {"--allow-file-access-from-files", "--dump-dom"}, probe);
  ASSERT_EQ(browser.ExitCode, 0) << browser.Errors;
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(browser.Console, match,
                        std::regex("data-probe=\"(\\d+) (\\d+) (\\d+) (\\w+) (-?\\d+) (-?\\d+)\"")))
      << browser.Console;
  EXPECT_EQ(match[1], "400");
  // The page's width within its scroll bar, and what it would scroll.
  EXPECT_EQ(match[2], match[3]) << "the page scrolls sideways";
  EXPECT_EQ(match[4], "true") << "the grid does not scroll in its own box";
  EXPECT_EQ(match[5], match[6]) << "the names scrolled away with the grid";
}

// Loads `page` in a frame `width` px wide and runs `probe`, the body of a
// function of the frame's document that returns a text; that text.
std::string ProbeAt(const TempTree& tree, const fs::path& page, int width,
                    const std::string& probe) {
  const std::string frame =
      "<!DOCTYPE html>\n<html><body style=\"margin: 0\">\n"
      "<iframe id=\"page\" src=\"" +
      page.filename().string() + "\" style=\"width: " + std::to_string(width) +
      "px; height: 800px; border: 0\"></iframe>\n<script>\n"
      "const frame = document.getElementById(\"page\");\n"
      "frame.addEventListener(\"load\", () => {\n"
      "  const page = frame.contentDocument;\n"
      "  const probe = (page) => {\n" +
      probe +
      "\n  };\n"
      "  document.body.dataset.probe = probe(page);\n"
      "});\n</script>\n</body></html>\n";
  const fs::path file = page.parent_path() / "probe.html";
  WriteBytes(file, frame);
  // The frame's page is another file; only this flag lets the probe read it.
  const RunResult browser = Browse(tree, {"--allow-file-access-from-files", "--dump-dom"}, file);
  EXPECT_EQ(browser.ExitCode, 0) << browser.Errors;
  std::smatch match;
  if (!std::regex_search(browser.Console, match, std::regex("data-probe=\"([^\"]*)\""))) {
    ADD_FAILURE() << "no probe: " << browser.Console;
    return {};
  }
  return match[1];
}

// What would scroll sideways: the page itself, and each table's box by its
// table's class ("grid", "ranking").
const char* const Scrolling = R"(
    const parts = [];
    if (page.documentElement.scrollWidth > page.documentElement.clientWidth) parts.push("page");
    for (const table of page.querySelectorAll("table")) {
      const box = table.parentElement;
      if (box.scrollWidth > box.clientWidth) parts.push(table.className);
    }
    return parts.join(" ");)";

// At 1280 px a grid of 20 tests (the most a task has), with the longest
// verdict the checker writes in every cell and a long name, fits with its
// score: no table and not the page scrolls sideways; and no word in a cell
// or the legend breaks inside (each line of a cell is one line).
TEST_F(WidePage, At1280PixelsEveryGridFitsAndNoWordBreaks) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  Grade();
  EXPECT_EQ(ProbeAt(tree_, Page(), 1280, Scrolling), "");
  const std::string broken = ProbeAt(tree_, Page(), 1280, R"(
    const broken = [];
    for (const line of page.querySelectorAll(
        ".grid td .verdict, .grid td .time, .grid td .end, .legend li")) {
      const height = parseFloat(getComputedStyle(line).lineHeight);
      if (line.getBoundingClientRect().height > 1.5 * height) broken.push(line.textContent);
    }
    return broken.join(" | ");)");
  EXPECT_EQ(broken, "");
}

// At 400 px the ranking keeps every column in view: the empty Problems and
// Notes columns are left out, and the page's own columns fit.
TEST_F(WidePage, At400PixelsTheRankingFits) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "Chromium is not installed at " << Chromium;
  Grade();
  for (const char* file : {"index.html", "public.html"}) {
    EXPECT_EQ(ProbeAt(tree_, Page().parent_path() / file, 400, Scrolling), "grid grid") << file;
  }
  EXPECT_EQ(FileBytes(Page()).find(">Problems</th>"), std::string::npos);
  EXPECT_EQ(FileBytes(Page()).find(">Notes</th>"), std::string::npos);
}

}  // namespace
}  // namespace grader::testing
