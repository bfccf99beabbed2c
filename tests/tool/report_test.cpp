// The pieces beneath gradkit report (the strict grade-file reader, the shown
// form of untrusted bytes, the verdicts in UTF-8) and the report run on its
// own over what is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "checker/answer.h"
#include "grading/contest_file.h"
#include "grading/test_preparation.h"
#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/report/grade_file_reader.h"
#include "tool/report/report.h"
#include "tool/text/shown_text.h"
#include "tool/text/verdict_text.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using tool::GradeShape;
using tool::ParseGradeFile;

// Calls the grade-file parser and the text functions directly with byte strings and compares their
// exact results, then runs the gradkit command in temporary directories and judges it by exit
// code, console text and the files it leaves. ParseGradeFile gives either grades or a line number
// with a reason, and the same reasons turn up again in scores.csv and in what the show command
// prints. The Report tests share a fixture that builds a new contest for each test. A test must
// finish changing that tree before it calls Gradkit, since the results are read from disk
// afterwards.
TEST(GradeFileReader, ReadsTheGradersLayout) {
  // A result takes at least three characters and more if the number needs them, so the first line
  // splits into "  1", " -1", "100" and "-32768" with nothing between. Four tests and two rows
  // make 2 results lines, 4 x 2 verdict lines and 1 times line, 11 in all.
  const auto read = ParseGradeFile(
      "  1 -1100-32768\r\n  0  0  7  0\r\n 1.1 HELYES\r\n 1.2 \r\n 2.1 x\r\n 2.2 y\r\n"
      " 3.1 \r\n 3.2 \r\n 4.1 \r\n 4.2 z\r\n12 -1 999 0 \r\n",
      GradeShape{4, 2});
  // An ASSERT, because the lines below index into the grades, which a failed read need not have
  // filled.
  ASSERT_TRUE(read.Ok) << read.Line << ": " << read.Reason;
  EXPECT_EQ(read.Grades.Results[0], (std::vector<std::int16_t>{1, -1, 100, -32768}));
  EXPECT_EQ(read.Grades.Results[1], (std::vector<std::int16_t>{0, 0, 7, 0}));
  // Verdicts are indexed by test and then row, the other way round from Results, which go by row
  // and then test. So [3][1] is the line " 4.2 z".
  EXPECT_EQ(read.Grades.Verdicts[0][0], "HELYES");
  EXPECT_EQ(read.Grades.Verdicts[3][1], "z");
  EXPECT_EQ(read.Grades.Times, (std::vector<std::int32_t>{12, -1, 999, 0}));

  // Without a shape the times line gives the tests and the lines the rows.
  const auto free = ParseGradeFile("\r\n\r\n\r\n\r\n", std::nullopt);
  // The last line is empty, so there are 0 tests. With no tests a row is just its results line,
  // and the three lines before the times line make three rows.
  ASSERT_TRUE(free.Ok);
  EXPECT_EQ(free.Grades.Tests, 0);
  EXPECT_EQ(free.Grades.Rows, 3);
  EXPECT_TRUE(ParseGradeFile("\r\n", GradeShape{0, 0}).Ok);
  // With no rows there are neither results nor verdict lines, and the times line alone is a whole
  // file.
  EXPECT_TRUE(ParseGradeFile("5 6 \r\n", GradeShape{2, 0}).Ok);
  // Negative counts are accepted and match the same single empty line as a shape of zeros.
  EXPECT_TRUE(ParseGradeFile("\r\n", GradeShape{-3, -1}).Ok);
}

// The reasons are compared word for word, so a change of wording in the reader has to be made here
// too.
TEST(GradeFileReader, ReportsTheReasonAndTheLine) {
  struct Case {
    std::string Bytes;
    // Without a value the reader has to work out the tests and rows from the file itself.
    std::optional<GradeShape> Shape;
    // Counted from 1; 0 means that the fault belongs to the file as a whole, such as a wrong
    // number of lines.
    int Line;
    std::string Reason;
  };
  // "12341234" for two tests is refused because both 1234|1234 and 12341|234 are possible with
  // fields of three or more characters. "99999" is a single field but does not fit the 16-bit
  // results. In the last case the times line gives 1 test, so a row takes 2 lines, and the 3 lines
  // before the times line do not divide into such pairs.
  const Case cases[] = {
      {"", GradeShape{1, 1}, 0, "the file is empty"},
      {"  1\r\n 1.1 HELYES\r\n5 ", GradeShape{1, 1}, 3, "the line does not end with CR LF"},
      {"  1\n 1.1 HELYES\n5 \n", GradeShape{1, 1}, 1, "the line does not end with CR LF"},
      {"  1\r\n 1.1 HELYES\r\n5\r\n", GradeShape{1, 1}, 3,
       "the times line does not end with a space"},
      {"  1\r\n 1.1 HELYES\r\n05 \r\n", GradeShape{1, 1}, 3,
       "time 1 is not a number followed by one space"},
      {"  1\r\n 1.1 HELYES\r\n5  \r\n", GradeShape{1, 1}, 3,
       "time 2 is not a number followed by one space"},
      {"  1\r\n 1.1 HELYES\r\n5 6 \r\n", GradeShape{1, 1}, 3,
       "the times line holds 2 times, the task has 1 test"},
      {"  1\r\n 1.1 HELYES\r\n 1.2 \r\n5 \r\n", GradeShape{1, 1}, 0,
       "the file has 4 lines; 1 test and 1 score row make 3"},
      {" 1\r\n 1.1 HELYES\r\n5 \r\n", GradeShape{1, 1}, 1,
       "the results line does not hold 1 results in fields of width 3"},
      {"  1 \r\n 1.1 HELYES\r\n5 \r\n", GradeShape{1, 1}, 1,
       "the results line does not hold 1 results in fields of width 3"},
      {" +1\r\n 1.1 HELYES\r\n5 \r\n", GradeShape{1, 1}, 1,
       "the results line does not hold 1 results in fields of width 3"},
      {"99999\r\n 1.1 HELYES\r\n5 \r\n", GradeShape{1, 1}, 1,
       "the results line does not hold 1 results in fields of width 3"},
      {"12341234\r\n 1.1 \r\n 2.1 \r\n5 6 \r\n", GradeShape{2, 1}, 1,
       "the results line can be read in more than one way"},
      {"  1\r\n1.1 HELYES\r\n5 \r\n", GradeShape{1, 1}, 2,
       "the verdict line of test 1 and row 1 does not begin with \" 1.1 \""},
      {"  1  1\r\n 1.1 \r\n 1.1 \r\n5 6 \r\n", GradeShape{2, 1}, 3,
       "the verdict line of test 2 and row 1 does not begin with \" 2.1 \""},
      {"  1\r\n 1.1 " + std::string(81, 'x') + "\r\n5 \r\n", GradeShape{1, 1}, 2,
       "a verdict of more than 80 bytes"},
      {"  1\r\n 1.1 \r\n 1.2 \r\n5 \r\n", std::nullopt, 0,
       "the file has 4 lines, which do not make whole sections for 1 test"},
  };
  for (const Case& test : cases) {
    const auto read = ParseGradeFile(test.Bytes, test.Shape);
    // The input goes into the message in its escaped form, so that its CR and LF can be told apart
    // in the test's output.
    EXPECT_FALSE(read.Ok) << tool::AsciiShown(test.Bytes);
    EXPECT_EQ(read.Line, test.Line) << tool::AsciiShown(test.Bytes);
    EXPECT_EQ(read.Reason, test.Reason) << tool::AsciiShown(test.Bytes);
  }
  // An 80-byte verdict is the longest that fits.
  EXPECT_TRUE(
      ParseGradeFile("  1\r\n 1.1 " + std::string(80, 'x') + "\r\n5 \r\n", GradeShape{1, 1}).Ok);
}

TEST(ShownText, KeepsUtf8AndShowsOddBytes) {
  struct Case {
    std::string Bytes;
    std::string Shown;
    // What ListedName gives. It differs from Shown just where the name begins with a hyphen, which
    // becomes \x2D; a hyphen further on stays.
    std::string Listed;
  };
  // Malformed UTF-8 is escaped byte by byte, and so are well-formed characters that are controls
  // or invisible. Some literals are split in two because a hex escape in C++ takes in every hex
  // digit after it: "\x9B2J" in one piece would be read as \x9B2 and J.
  const Case cases[] = {
      {"anna", "anna", "anna"},
      {"\xC3\xA1rv\xC3\xADz", "\xC3\xA1rv\xC3\xADz", "\xC3\xA1rv\xC3\xADz"},
      {"odd\xFF", "odd\\xFF", "odd\\xFF"},
      {"\xC3", "\\xC3", "\\xC3"},                                            // a sequence cut short
      {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},                              // overlong "/"
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},                // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xF0\x9F\x90\x88", "\xF0\x9F\x90\x88", "\xF0\x9F\x90\x88"},
      {"tab\tnew\nline", "tab\\x09new\\x0Aline", "tab\\x09new\\x0Aline"},
      {"-rf", "-rf", "\\x2Drf"},
      {"a-b\\c", "a-b\\x5Cc", "a-b\\x5Cc"},  // so that the escapes read back as one name
      {"new\\x0Aline", "new\\x5Cx0Aline", "new\\x5Cx0Aline"},  // not the name with a newline
      {"del\x7F", "del\\x7F", "del\\x7F"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\xC2\\x9B2J", "csi\\xC2\\x9B2J"},  // C1 control
      {"\xE2\x80\xAE"
       "321 :latoT",
       "\\xE2\\x80\\xAE321 :latoT",  // right-to-left override
       "\\xE2\\x80\\xAE321 :latoT"},
      {"zero\xE2\x80\x8Bwidth", "zero\\xE2\\x80\\x8Bwidth", "zero\\xE2\\x80\\x8Bwidth"},
      {"soft\xC2\xADhyphen", "soft\\xC2\\xADhyphen", "soft\\xC2\\xADhyphen"},  // Cf
      {"line\xE2\x80\xA8par\xE2\x80\xA9", "line\\xE2\\x80\\xA8par\\xE2\\x80\\xA9",
       "line\\xE2\\x80\\xA8par\\xE2\\x80\\xA9"},  // Zl, Zp
      {"bom\xEF\xBB\xBF", "bom\\xEF\\xBB\\xBF", "bom\\xEF\\xBB\\xBF"},
      {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},  // a space is shown
      {"a-b", "a-b", "a-b"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(tool::ShownText(test.Bytes), test.Shown) << test.Shown;
    EXPECT_EQ(tool::ListedName(test.Bytes), test.Listed) << test.Shown;
    // Shown text must come through ShownAgain unchanged. ShownText would not do here: it escapes
    // each backslash, so a second pass would turn \xFF into \x5CxFF.
    EXPECT_EQ(tool::ShownAgain(test.Shown), test.Shown) << test.Shown;
  }
  // Text read back from a file: its escapes stay, nothing else gets through.
  EXPECT_EQ(tool::ShownAgain("run \\x1B]0;x\x1B]0;y\\x5C \\xzz"),
            "run \\x1B]0;x\\x1B]0;y\\x5C \\x5Cxzz");
  // Unlike ShownText, AsciiShown also escapes well-formed UTF-8, so the two bytes of a letter such
  // as á come out as two escapes.
  EXPECT_EQ(tool::AsciiShown("a\\b\x01\xC3\xA1"), "a\\x5Cb\\x01\\xC3\\xA1");
}

// A byte above 7F has no meaning of its own here, since the grader's texts do not share one code
// page. E1 stands for á in the message about the missing EXE, yet stays an escape in "van
// megold\xE1s", where that text has another byte for the letter.
TEST(VerdictText, DecodesEachOfTheGradersTextsFromItsCodePage) {
  const std::pair<std::string_view, std::string_view> texts[] = {
      {VerdictTexts[0], "HIBA: Output form\xC3\xA1tum hiba"},
      {VerdictTexts[1], "HIBA: nincs megold\xC3\xA1s"},
      {VerdictTexts[2], "HIBA: van megold\xC3\xA1s"},
      {VerdictTexts[3], "HIBA: hib\xC3\xA1s sorsz\xC3\xA1m"},
      {VerdictTexts[4], "HIBA: a macska elfogja az egeret"},
      {VerdictTexts[5],
       "HIBA: az \xC3\xBAt nem az B-valeg\xC3\xA9rjukn\xC3\xA1l v\xC3\xA9gz\xC5\x91"
       "dik"},
      {VerdictTexts[6], "HELYES"},
      {TimeLimitVerdict, "HIBA: Id\xC5\x91limit t\xC3\xBAll\xC3\xA9p\xC3\xA9s"},
      {NoOutputVerdict, "HIBA: Nincs output \xC3\xA1llom\xC3\xA1ny"},
      {TimeFileMissingVerdict, "TEST ERROR: Time file not found"},
      {TestInputMissingVerdict, "TEST ERROR: Test input not found"},
      {TestOutputMissingVerdict, "TEST ERROR: Test output not found"},
      {NoProgramMessage, "HIBA: nincs EXE \xC3\xA1llom\xC3\xA1ny!"},
      // not the grader's: the same letters in the other code page stay bytes
      {"HIBA: van megold\xE1s", "HIBA: van megold\\xE1s"},
      {"\xC3\xA1", "\\xC3\\xA1"},
      {"", ""},
  };
  for (const auto& [bytes, utf8] : texts) {
    EXPECT_EQ(tool::VerdictUtf8(bytes), utf8) << tool::AsciiShown(bytes);
  }
  EXPECT_EQ(tool::KindOf(VerdictTexts[6]), tool::VerdictKind::Correct);
  EXPECT_EQ(tool::KindOf(TimeLimitVerdict), tool::VerdictKind::TimeLimit);
  EXPECT_EQ(tool::KindOf(""), tool::VerdictKind::Empty);
  // KindOf goes by the raw bytes, so a known sentence written in the wrong code page is not
  // recognised.
  EXPECT_EQ(tool::KindOf("HIBA: van megold\xE1s"), tool::VerdictKind::Other);
}

TEST(ContestTitle, IsTheLastNameOfTheContestsPath) {
  // Taken from the running process, so the expected title for "." holds wherever the test is
  // started.
  const fs::path here = fs::current_path().filename();
  // A trailing slash, "." and ".." are resolved before the last name is taken. The root has no
  // last name and gets the fixed title "Contest".
  const std::pair<std::string, std::string> cases[] = {
      {"contest", "contest"},    {"/srv/city final", "city final"},  {"/srv/final/", "final"},
      {"/srv/final/.", "final"}, {"/srv/final/results/..", "final"}, {".", here.string()},
      {"/", "Contest"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(tool::ContestTitle(path), title) << path;
}

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: copy_file below does not create directories, and it throws if the
    // target's directory is missing or the target already exists.
    CopyExampleContest(Contest());
    // Graded elsewhere: the grade files are there, the run records are not.
    for (const std::string name : {"anna", "bence", "csaba"}) {
      fs::copy_file(SourceDirectory() / "examples" / "expected" / name / "MACSKA.grd",
                    Contest() / "contestants" / name / "MACSKA.grd");
    }
  }
  // The commands below name this directory by the relative path "contest" and run from the tree's
  // root, so the two must agree.
  fs::path Contest() const { return tree_.Root() / "contest"; }
  // GoogleTest makes a new fixture object for each test, so files changed or removed by one test
  // are back for the next.
  TempTree tree_;
};

TEST_F(Report, TakesGradeFilesWithoutARunRecordAsTheyAre) {
  // The task is given in small letters, while the output names it MACSKA: the argument is matched
  // without regard to case.
  const RunResult run =
      Gradkit({"report", "contest", "--graded-elsewhere", "macska"}, tree_.Root());
  // Success needs a readable grade file from all three contestants; the next two tests, each with
  // one missing, expect 1.
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  const std::string tests = FileBytes(Contest() / "results" / "report" / "tests.csv");
  // The raw time 2 stands beside its value in seconds. The pairs in these tests fit about 18.2
  // counts to a second: 2 / 18.2 is 0.11.
  EXPECT_NE(tests.find("anna,MACSKA,1,1,1,5,HELYES,2,0.11,graded elsewhere,\r\n"),
            std::string::npos);
  const auto results =
      nlohmann::json::parse(FileBytes(Contest() / "results" / "report" / "results.json"));
  EXPECT_EQ(results["contestants"][0]["tasks"][0]["recorded"], false);
  EXPECT_EQ(results["contestants"][0]["name"], "anna");
  EXPECT_EQ(results["contestants"][1]["total"], 40);
  // The list counts from 0 and the tests from 1, so [0] is test 1.
  EXPECT_EQ(results["tasks"][0]["solved"][0], 2);  // anna and bence solve test 1
  EXPECT_EQ(results["tasks"][0]["solved"][1], 1);
  EXPECT_FALSE(fs::exists(Contest() / "results" / "runs"));  // report runs nothing
  EXPECT_FALSE(fs::exists(Contest() / "contestants" / "anna" / "MACSKA.ki1.grd"));
}

TEST_F(Report, NamesAMalformedGradeFileWithItsReasonAndLine) {
  std::string bence = FileBytes(Contest() / "contestants" / "bence" / "MACSKA.grd");
  bence.replace(bence.find(" 3.1 "), 5, " 3.2 ");
  WriteBytes(Contest() / "contestants" / "bence" / "MACSKA.grd", bence);
  fs::remove(Contest() / "contestants" / "csaba" / "MACSKA.grd");
  const RunResult run =
      Gradkit({"report", "contest", "--graded-elsewhere", "MACSKA"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 1);
  // The table is written in spite of exit code 1. A contestant without usable grades gets an empty
  // task cell and a total of 0, and the two equal totals share rank 2. The first problem holds
  // commas and quotes, so it is quoted with its inner quotes doubled; "not graded" holds neither
  // and stays bare.
  EXPECT_EQ(FileBytes(Contest() / "results" / "report" / "scores.csv"),
            "rank,contestant,MACSKA,total,problems,notes\r\n"
            "1,anna,100,100,,\r\n"
            "2,bence,,0,\"MACSKA: malformed grade file, line 4: the verdict line of test 3 and row "
            "1 does not begin with \"\" 3.1 \"\"\",\r\n"
            "2,csaba,,0,MACSKA: not graded,\r\n");
}

TEST_F(Report, WritesForSpreadsheetsOnRequest) {
  // An empty directory is enough to make a contestant.
  fs::create_directories(Contest() / "contestants" / "=cmd");
  const RunResult run =
      Gradkit({"report", "contest", "--excel", "--graded-elsewhere", "MACSKA"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 1);  // =cmd has no grade file
  const std::string scores = FileBytes(Contest() / "results" / "report" / "scores.csv");
  // The UTF-8 byte order mark, which tells a spreadsheet how to read the accented verdicts.
  EXPECT_EQ(scores.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(scores.find("rank;contestant;MACSKA;total;problems;notes\r\n1;anna;100;100;;\r\n"),
            std::string::npos);
  // A spreadsheet takes a cell that begins with = for a formula; the apostrophe put in front means
  // this one does not.
  EXPECT_NE(scores.find("3;'=cmd;;0;MACSKA: not graded;\r\n"), std::string::npos) << scores;
  const std::string tests = FileBytes(Contest() / "results" / "report" / "tests.csv");
  // Seconds have a decimal comma in this form, which needs no quotes because the fields are parted
  // by semicolons. 130 / 18.2 gives 7,14.
  EXPECT_NE(tests.find("bence;MACSKA;9;1;0;10;HIBA: Id\xC5\x91limit "
                       "t\xC3\xBAll\xC3\xA9p\xC3\xA9s;130;7,14;graded elsewhere;\r\n"),
            std::string::npos);
}

TEST(ShowCommand, ShowsTheExampleSummaries) {
  const fs::path cases = SourceDirectory() / "examples" / "expected" / "summary";
  for (const auto& entry : fs::directory_iterator(cases)) {
    if (entry.path().extension() != ".grd") continue;
    const RunResult run = Gradkit({"show", entry.path().string()}, cases);
    fs::path expected = entry.path();
    expected.replace_extension(".txt");
    // The .txt beside each grade file holds the console output followed by a line with the exit
    // code, so both are compared at once.
    EXPECT_EQ(run.Console + "exit code " + std::to_string(run.ExitCode) + "\n", FileBytes(expected))
        << entry.path();
  }
  // A file of another kind says so first and shows only its first lines,
  // each cut to a terminal's few lines.
  TempTree tree;
  std::string lines;
  // Nine lines of 3 bytes and 41 of 4 make the 191 bytes expected below.
  for (int line = 1; line <= 50; ++line) lines += std::to_string(line) + "\r\n";
  WriteBytes(tree.Root() / "many.grd", lines);
  WriteBytes(tree.Root() / "long.grd", std::string(1000, 'x'));
  const RunResult many = Gradkit({"show", "many.grd"}, tree.Root());
  EXPECT_EQ(many.ExitCode, 1);
  EXPECT_EQ(many.Console,
            "Not a grade file: line 50: the times line does not end with a space.\n"
            "many.grd, 191 bytes: its first 10 of 50 lines (without their CR LF; bytes that a "
            "terminal would not show as \\xNN):\n"
            "  | 1\n  | 2\n  | 3\n  | 4\n  | 5\n  | 6\n  | 7\n  | 8\n  | 9\n  | 10\n"
            "  ... 40 more lines\n");
  const RunResult longLine = Gradkit({"show", "long.grd"}, tree.Root());
  EXPECT_EQ(longLine.ExitCode, 1);
  // The line is cut after 160 of its 1000 characters, and it gets the second mark as well because
  // the file ends without CR LF.
  EXPECT_EQ(longLine.Console,
            "Not a grade file: line 1: the line does not end with CR LF.\n"
            "long.grd, 1000 bytes: its 1 line (without their CR LF; bytes that a terminal would "
            "not show as \\xNN):\n"
            "  | " +
                std::string(160, 'x') + " ...   (cut: 1000 bytes)   (no line end)\n");

  // What cannot be shown is named by the path given.
  for (const std::string& path : {std::string("/nonexistent/MACSKA.grd"), cases.string()}) {
    // The first path does not exist and the second is a directory; both must fail in the same
    // form.
    const RunResult missing = Gradkit({"show", path}, cases);
    EXPECT_EQ(missing.ExitCode, 1) << path;
    // rfind with position 0 can match just at the start, so this is a test for a prefix. The
    // reason after the colon is left open.
    EXPECT_EQ(missing.Console.rfind("Grade file " + path + ": ", 0), 0u) << missing.Console;
  }
}

}  // namespace
}  // namespace grader::testing
