// Hostile text through gradkit's outputs, run as the real program: names that
// hide or reorder what stands around them, names whose escapes look alike,
// spreadsheet formulas, terminal escapes in a record, and JSON files with
// something behind the document.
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

// Bytes that must never reach an output raw: U+202E, U+009B, U+2028, ESC.
const std::vector<std::string> RawHostile = {"\xE2\x80\xAE", "\xC2\x9B", "\xE2\x80\xA8", "\x1B"};

// U+202E shows the text after it right to left, so a terminal that obeys it prints this name as
// Total: 123. The literal is split because a hex escape takes every hex digit behind it: \xAE321
// would be one escape.
const std::string Override =
    "\xE2\x80\xAE"
    "321 :latoT";
const std::string Newline = "new\nline";
// Holds a backslash, x, 0 and A as plain characters. If the backslash were not escaped on output,
// this name and Newline would both read new\x0Aline.
const std::string LooksLikeNewline = "new\\x0Aline";

// Builds a contest of one task, TWO, in a new temporary tree for each test, with one contestant
// directory per hostile name. All have the same answer, so only the names differ.
class HostileText : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(Contest() / "data" / "verseny.dat", "1\r\nTWO\r\n1\r\n1\r\n1\r\n5\r\n");
    WriteScriptGrader(Contest() / "data" / "two.exe", "cat answer.txt > TWO.grd");
    for (const std::string& name : Names()) {
      WriteBytes(Contest() / "contestants" / name / "answer.txt", "  1\r\n 1.1 HELYES\r\n1 \r\n");
    }
  }
  // Each is a directory name, so it can hold neither a slash nor a NUL. The last five are for the
  // CSV checks: =, @, + and - can start a formula or a number in a spreadsheet.
  static std::vector<std::string> Names() {
    return {Override,
            "csi\xC2\x9B"
            "2J",
            "para\xE2\x80\xA8graph",
            Newline,
            LooksLikeNewline,
            "=HYPERLINK(\"x\")",
            "@SUM(1)",
            "+cmd|x",
            "\tTAB",
            "-2"};
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  TempTree tree_;
};

// Searches for the raw bytes anywhere in an output. A newline is not among them, since the outputs
// have line ends of their own; that name is checked separately.
void ExpectNoRawHostile(const std::string& bytes, const std::string& what) {
  for (const std::string& raw : RawHostile) {
    EXPECT_EQ(bytes.find(raw), std::string::npos) << what << "\n" << bytes;
  }
}

TEST_F(HostileText, NamesAreShownEscapedAndUnambiguous) {
  const RunResult run = Gradkit({"grade", "contest"}, tree_.Root());
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const RunResult list = Gradkit({"grade", "contest", "--list"}, tree_.Root());
  const fs::path results = Contest() / "results";
  const std::string scores = FileBytes(results / "report" / "scores.csv");
  const std::string tests = FileBytes(results / "report" / "tests.csv");
  const std::string page = FileBytes(results / "report" / "index.html");
  const std::string json = FileBytes(results / "report" / "results.json");
  for (const auto& [bytes, what] :
       std::vector<std::pair<std::string, std::string>>{{run.Console, "ranking"},
                                                        {list.Console, "--list"},
                                                        {scores, "scores.csv"},
                                                        {tests, "tests.csv"},
                                                        {page, "index.html"},
                                                        {json, "results.json"}}) {
    ExpectNoRawHostile(bytes, what);
  }
  // The escape is made byte by byte: U+202E is E2 80 AE in UTF-8 and becomes three \x groups, with
  // the rest of the name in its stored order.
  EXPECT_NE(run.Console.find("\\xE2\\x80\\xAE321 :latoT"), std::string::npos) << run.Console;
  EXPECT_NE(page.find("\\xE2\\x80\\xAE321 :latoT"), std::string::npos);
  EXPECT_NE(scores.find("csi\\xC2\\x9B2J"), std::string::npos) << scores;

  // A real newline and the four characters \x0A stay two names everywhere.
  for (const std::string& bytes : {run.Console, scores, list.Console}) {
    EXPECT_NE(bytes.find("new\\x0Aline"), std::string::npos) << bytes;
    // The backslash is byte 5C, so the look-alike name becomes new\x5Cx0Aline. Neither searched
    // text contains the other, so one name cannot pass for both.
    EXPECT_NE(bytes.find("new\\x5Cx0Aline"), std::string::npos) << bytes;
  }
  const nlohmann::json document = nlohmann::json::parse(json);
  std::vector<std::string> shownNames;
  for (const nlohmann::json& contestant : document["contestants"]) {
    shownNames.push_back(contestant["name"]);
  }
  EXPECT_NE(std::find(shownNames.begin(), shownNames.end(), "new\\x0Aline"), shownNames.end());
  EXPECT_NE(std::find(shownNames.begin(), shownNames.end(), "new\\x5Cx0Aline"), shownNames.end());
  // results.json keeps the text exact: no quote in front of a formula.
  EXPECT_NE(std::find(shownNames.begin(), shownNames.end(), "=HYPERLINK(\"x\")"), shownNames.end());

  // Both CSV forms keep every formula a text; a number stays a number.
  const RunResult excel =
      Gradkit({"report", "contest", "--out", "excel", "--excel", "--graded-elsewhere", "TWO"},
              tree_.Root());
  ASSERT_EQ(excel.ExitCode, 0) << excel.Errors;
  const std::string excelScores = FileBytes(tree_.Root() / "excel" / "report" / "scores.csv");
  for (const auto& [csv, separator] :
       std::vector<std::pair<std::string, char>>{{scores, ','}, {excelScores, ';'}}) {
    // A formula gets an apostrophe in front. The HYPERLINK name also holds quotes, so its field is
    // quoted and they are doubled. The escaped tab begins with a backslash and gets no apostrophe.
    for (const std::string field :
         {"\"'=HYPERLINK(\"\"x\"\")\"", "'@SUM(1)", "'+cmd|x", "\\x09TAB", "'-2"}) {
      EXPECT_NE(csv.find(std::string(1, separator) + field + separator), std::string::npos)
          << field << "\n"
          << csv;
    }
  }
  EXPECT_NE(tests.find("\r\n'-2,TWO,1,1,1,5,HELYES,1,0.05,graded,\r\n"), std::string::npos)
      << tests;
}

TEST_F(HostileText, DiffShowsWhatItPrints) {
  // Two results files of one contestant whose run and verdict hold a
  // terminal escape, as a hand-made file could.
  const auto results = [](const std::string& run, const std::string& verdict) {
    // The doubled backslash leaves a JSON escape in the file, so the control characters appear
    // only once diff has parsed it, and must be escaped on printing.
    return "{\"format\": \"gradkit-results-1\", \"tasks\": [{\"name\": \"T\\u001b[2J\"}],"
           " \"contestants\": [{\"name\": \"a\\u001b]0;x\\u0007\", \"id\": \"a\", \"rank\": 1,"
           " \"total\": 0, \"tasks\": [{\"task\": \"T\\u001b[2J\", \"run\": \"" +
           run +
           "\", \"score\": 0, \"tests\": [{\"test\": 1, \"rows\": [{\"row\": 1, "
           "\"result\": 0, \"verdict\": \"" +
           verdict + "\"}]}]}]}]}";
  };
  WriteBytes(tree_.Root() / "old.json", results("graded", "HELYES"));
  WriteBytes(tree_.Root() / "new.json", results("\\u001b]0;owned\\u0007", "x\\u009by"));
  const RunResult diff = Gradkit({"diff", "old.json", "new.json"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 1) << diff.Errors;
  ExpectNoRawHostile(diff.Console, "diff");
  // Only the run and the verdict differ, hence two lines. ESC is the single byte 1B, while U+009B
  // is C2 9B in UTF-8 and gives two escapes.
  EXPECT_EQ(diff.Console,
            "a\\x1B]0;x\\x07 T\\x1B[2J: run graded -> \\x1B]0;owned\\x07\n"
            "a\\x1B]0;x\\x07 T\\x1B[2J test 1 row 1: verdict \"HELYES\" -> \"x\\xC2\\x9By\"\n");
}

TEST_F(HostileText, JsonWithAnythingBehindTheDocumentIsRefused) {
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const fs::path results = Contest() / "results";
  const std::string json = FileBytes(results / "report" / "results.json");
  // The length is given because a string made from the literal alone would stop at the leading NUL
  // and add no tail.
  for (const std::string& tail : {std::string("\0junk", 5), std::string(" {}"), std::string("x")}) {
    WriteBytes(tree_.Root() / "tailed.json", json + tail);
    // Compared with itself the file has no differences, so the exit code 3 comes from the tail and
    // not from the comparison.
    const RunResult diff = Gradkit({"diff", "tailed.json", "tailed.json"}, tree_.Root());
    EXPECT_EQ(diff.ExitCode, 3) << diff.Console;
  }
  // A run record with a NUL and junk behind it is no record: its grade file
  // does not count.
  const fs::path record = results / "runs" / "TWO" / "-2.json";
  WriteBytes(record, FileBytes(record) + std::string("\0{}", 3));
  const RunResult report = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(report.ExitCode, 1) << report.Console;
  // Compared with the graded row of the first test, the fifth field, the verdict and the two
  // fields after it are empty, not zero, while the 5 stays.
  EXPECT_NE(
      FileBytes(results / "report" / "tests.csv").find("'-2,TWO,1,1,,5,,,,bad run record,\r\n"),
      std::string::npos)
      << FileBytes(results / "report" / "tests.csv");
}

}  // namespace
}  // namespace grader::testing
