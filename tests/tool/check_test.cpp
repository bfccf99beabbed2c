// gradkit check run as the real program: the example contest checks clean,
// each broken data set gives its finding at its file, line and test with its
// exit code, and --fix-line-ends turns an LF-only set into a clean one.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/command.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using grader::testing::CrLf;
using grader::testing::RunResult;
using grader::testing::TempTree;

// Opened as binary so that CR, LF and other control bytes arrive unchanged. A file that cannot be
// opened reads as an empty string, so a comparison with expected text fails instead of throwing.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the built gradkit with `arguments` in the tree's root.
RunResult RunGradkit(const TempTree& box, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {GRADKIT_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return grader::testing::RunCommand(words, box.Root());
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keys are paths relative to `dir` and the map is sorted, so two snapshots are equal exactly
  // when the same names hold the same bytes. Times and permissions are not compared.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // is_regular_file follows links, so the link to the grader is recorded with the bytes of the
    // program it points to. Whatever is not a regular file is held as "<dir>", which makes a newly
    // created empty directory show up as well.
    files[entry.path().lexically_relative(dir).string()] =
        entry.is_regular_file() ? ReadAll(entry.path()) : std::string("<dir>");
  }
  return files;
}

// The counterpart of CrLf for data saved with bare LF line ends. The last line gets its LF too.
std::string LfOnly(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The tiny valid base: two tests of the task, one with a way out for the
// mouse (2 3 4) and one without.
const std::vector<std::string> ContestLines = {"1", "macska", "1", "2", "1", "5 5"};
// Four vertices and four edges, the cat at 1 and the mouse at 2; an edge line is from, to, the
// cat's time, the mouse's time. The mouse is at 3 after 2, before the cat's 4, and at 4 after 2 +
// 2 = 4, before the cat's 4 + 3 = 7. The direct edge 2 4 costs it 9, which is too late, so "2 4"
// serves below as a wrong reference path.
const std::vector<std::string> Input1 = {"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"};
// The mouse needs 5 from 2 to 3, its one edge, while the cat reaches 3 from 1 in 1, so the right
// expected output is 0.
const std::vector<std::string> Input2 = {"3 2", "1 2", "2 3 1 5", "1 3 1 1"};

// The grader placed as an organiser places it, so that check finds the task.
void PlaceGrader(const TempTree& box, const std::string& name = "macska.exe") {
  // A link is enough for the task to be found by its program. Creating it throws if the name is
  // already there, so a tree gets at most one call for a name.
  fs::create_symlink(grader::testing::GraderProgram(), box.Data() / name);
}

// The starting point of most tests: they call this first and then overwrite, add or remove single
// files, so that a finding can be traced to that one change. Changing the base moves line numbers
// and counts expected throughout the tests.
void WriteBase(const TempTree& box) {
  box.Write("data/verseny.dat", CrLf(ContestLines));
  PlaceGrader(box);
  box.Write("data/macska.be1", CrLf(Input1));
  box.Write("data/macska.ki1", CrLf({"2 3 4"}));
  box.Write("data/macska.be2", CrLf(Input2));
  box.Write("data/macska.ki2", CrLf({"0"}));
}

std::vector<std::string> With(std::vector<std::string> lines, std::size_t at,
                              const std::string& line) {
  lines.at(at) = line;
  return lines;
}

std::vector<std::string> Plus(std::vector<std::string> lines, const std::string& line) {
  lines.push_back(line);
  return lines;
}

// Runs check with --json and returns the parsed output, with the exit code handed back through
// `exitCode`. Options in `extra` go behind the directory.
nlohmann::json CheckJson(const TempTree& box, const fs::path& dir, int& exitCode,
                         std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {"check", dir.string(), "--json"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const RunResult run = RunGradkit(box, arguments);
  exitCode = run.ExitCode;
  // With exceptions turned off, output that is not JSON gives a discarded value, not a throw.
  // Callers assert is_object() before they use the result, so that such output fails with a clear
  // message.
  return nlohmann::json::parse(run.Console, nullptr, false);
}

TEST(ToolCheck, ExampleContestIsClean) {
  TempTree box;
  const fs::path data = fs::path(GRADER_SOURCE_DIR) / "examples/contest/data";
  // The task is named on the command line, so the result does not hang on a grader being placed in
  // the example's data directory.
  const RunResult run = RunGradkit(box, {"check", data.string(), "--task", "MACSKA"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  // The colon matters: the summary itself says "0 errors, 0 warnings", which "error:" and
  // "warning:" do not match.
  EXPECT_EQ(run.Console.find("error:"), std::string::npos) << run.Console;
  EXPECT_EQ(run.Console.find("warning:"), std::string::npos) << run.Console;
  EXPECT_NE(run.Console.find("task MACSKA, 14 tests: 0 errors, 0 warnings"), std::string::npos)
      << run.Console;
  EXPECT_NE(run.Console.find("time limit 5 s (91 ticks)"), std::string::npos) << run.Console;
}

TEST(ToolCheck, BaseIsCleanInBothForms) {
  TempTree box;
  WriteBase(box);
  const RunResult plain = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(plain.ExitCode, 0) << plain.Console;
  EXPECT_NE(
      plain.Console.find("test 1 (macska.be1): N = 4, M = 4, the mouse escapes: 2 3 4: 0 errors"),
      std::string::npos)
      << plain.Console;
  EXPECT_NE(
      plain.Console.find("test 2 (macska.be2): N = 3, M = 2, no accepted mouse path: 0 errors"),
      std::string::npos)
      << plain.Console;
  // Starts at a value that cannot be taken for success should the call leave it unset.
  int exitCode = -1;
  const nlohmann::json json = CheckJson(box, box.Data(), exitCode);
  EXPECT_EQ(exitCode, 0);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["tests"], 2);
  EXPECT_EQ(json["errors"], 0);
  EXPECT_EQ(json["warnings"], 0);
  // A note is listed among the findings but counts as neither error nor warning, so the list is
  // not empty although both counts are 0 and the exit code is 0.
  ASSERT_FALSE(json["findings"].empty());  // the entry is listed as a note
  EXPECT_EQ(json["findings"][0]["code"], "contest-file");
  EXPECT_EQ(json["findings"][0]["line"], 2);
}

// One change to the base set and the finding it must give. `Files` are written over the base or
// removed from it. `File` is where the finding is reported, which need not be the file changed: a
// renamed macska.ki1 is reported at the task's entry in verseny.dat.
struct BrokenCase {
  std::string Name;
  std::vector<std::pair<std::string, std::optional<std::string>>> Files;  // none: removed
  std::string Code;
  std::string Severity;
  std::string File;
  // Empty where the finding concerns a file as a whole; the JSON then holds null for the line.
  std::optional<int> Line;
  // 0 stands for a finding that belongs to no single test, such as one in the contest file or one
  // that compares two tests' answers.
  int Test;
  int ExitCode;
  // The default lets a row leave the field out. It holds further command line options, used for
  // --werror, which turns the same duplicate edge from a warning with exit code 1 into an error
  // with exit code 2.
  std::vector<std::string> Extra = {};
};

// The exit codes follow the worst finding: 2 for an error, 1 for a warning, 0 for a note. Some
// rows are pairs that mark a border, such as vertex 0, which is an error, against vertex 5 with N
// = 4, which is a warning. In the same-inputs row the blank behind "2 3 4 " keeps the two expected
// outputs from being equal byte for byte.
std::vector<BrokenCase> BrokenCases() {
  // Input1 with a fifth edge from 1 to 2 at time 100 for both. The inputs then differ while 2 3 4
  // stays a right answer, so test 2 can share test 1's answer without sharing its input.
  const std::string sameAnswerInput = CrLf(Plus(With(Input1, 0, "4 5"), "1 2 100 100"));
  return {
      {"contest-file",
       {{"verseny.dat", CrLf(With(ContestLines, 2, "1,5"))}},
       "contest-file",
       "error",
       "verseny.dat",
       3,
       0,
       2},
      {"missing-file",
       {{"macska.be2", std::nullopt}},
       "missing-file",
       "error",
       "macska.be2",
       std::nullopt,
       2,
       2},
      {"name-case",
       {{"macska.ki1", std::nullopt}, {"MACSKA.KI1", CrLf({"2 3 4"})}},
       "name-case",
       "note",
       "verseny.dat",
       2,
       0,
       0},
      {"line-ends", {{"macska.be1", LfOnly(Input1)}}, "line-ends", "error", "macska.be1", 1, 1, 2},
      {"line-ends the grader reads alike",
       {{"macska.be1", CrLf(With(Input1, 0, "4\n4"))}},
       "line-ends",
       "warning",
       "macska.be1",
       1,
       1,
       1},
      {"line-ends in the contest file",
       {{"verseny.dat", CrLf(With(ContestLines, 1, "mac\nska"))}},
       "line-ends",
       "error",
       "verseny.dat",
       2,
       0,
       2},
      {"line-ends in the points",
       {{"verseny.dat", CrLf(With(ContestLines, 5, "5\n5"))}},
       "line-ends",
       "warning",
       "verseny.dat",
       6,
       0,
       1},
      {"format",
       {{"macska.be1", CrLf(With(Input1, 3, "2 3 3x 2"))}},
       "format",
       "error",
       "macska.be1",
       4,
       1,
       2},
      {"vertex-count",
       {{"macska.be1", CrLf(With(Input1, 0, "101 4"))}},
       "vertex-count",
       "error",
       "macska.be1",
       1,
       1,
       2},
      {"vertex-range error",
       {{"macska.be2", CrLf(With(Input2, 3, "1 0 1 1"))}},
       "vertex-range",
       "error",
       "macska.be2",
       4,
       2,
       2},
      {"vertex-range warning",
       {{"macska.be1", CrLf(Plus(With(Input1, 0, "4 5"), "4 5 1 1"))}},
       "vertex-range",
       "warning",
       "macska.be1",
       7,
       1,
       1},
      {"time-range",
       {{"macska.be1", CrLf(Plus(With(Input1, 0, "4 5"), "4 1 10001 1"))}},
       "time-range",
       "warning",
       "macska.be1",
       7,
       1,
       1},
      {"duplicate-edge",
       {{"macska.be1", CrLf(Plus(With(Input1, 0, "4 5"), "2 4 9 9"))}},
       "duplicate-edge",
       "warning",
       "macska.be1",
       7,
       1,
       1},
      {"duplicate-edge --werror",
       {{"macska.be1", CrLf(Plus(With(Input1, 0, "4 5"), "2 4 9 9"))}},
       "duplicate-edge",
       "error",
       "macska.be1",
       7,
       1,
       2,
       {"--werror"}},
      {"extra-data",
       {{"macska.be2", CrLf(Plus(Input2, "3 1 5 5"))}},
       "extra-data",
       "warning",
       "macska.be2",
       5,
       2,
       1},
      {"distance-overflow",
       {{"macska.be1", CrLf(Plus(With(Input1, 0, "4 5"), "3 1 -30000 1"))}},
       "distance-overflow",
       "error",
       "macska.be1",
       std::nullopt,
       1,
       2},
      {"answer-flag", {{"macska.ki2", CrLf({"1"})}}, "answer-flag", "error", "macska.ki2", 1, 2, 2},
      {"reference-path",
       {{"macska.ki1", CrLf({"2 4"})}},
       "reference-path",
       "error",
       "macska.ki1",
       1,
       1,
       2},
      {"same-answers",
       {{"macska.be2", sameAnswerInput}, {"macska.ki2", CrLf({"2 3 4"})}},
       "same-answers",
       "warning",
       "macska.ki1",
       std::nullopt,
       0,
       1},
      {"same-inputs",
       {{"macska.be2", CrLf(Input1)}, {"macska.ki2", CrLf({"2 3 4 "})}},
       "same-inputs",
       "warning",
       "macska.be2",
       std::nullopt,
       2,
       1},
      {"extra-file",
       {{"macska.be3", CrLf(Input2)}},
       "extra-file",
       "warning",
       "macska.be3",
       std::nullopt,
       3,
       1},
      {"extra-file of a test in another case",
       {{"MACSKA.BE1", CrLf(Input2)}},
       "extra-file",
       "warning",
       "MACSKA.BE1",
       std::nullopt,
       1,
       1},
      {"extra-file with no test id",
       {{"macska.bez", CrLf(Input2)}},
       "extra-file",
       "note",
       "macska.bez",
       std::nullopt,
       0,
       0},
  };
}

TEST(ToolCheck, EachBrokenSetGivesItsFinding) {
  for (const BrokenCase& broken : BrokenCases()) {
    SCOPED_TRACE(broken.Name);
    // A new tree for each row, so that no file written or removed for one case reaches the next.
    TempTree box;
    WriteBase(box);
    for (const auto& [file, bytes] : broken.Files) {
      if (bytes) {
        box.Write("data/" + file, *bytes);
      } else {
        fs::remove(box.Data() / file);
      }
    }
    // Taken after the row's changes and before the run, so that a difference later can only come
    // from the run.
    const auto before = Snapshot(box.Data());
    int exitCode = -1;
    const nlohmann::json json = CheckJson(box, box.Data(), exitCode, broken.Extra);
    // Indexing below needs an object; without this stop a crash of the program would show up as a
    // confusing JSON error.
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(exitCode, broken.ExitCode) << json.dump(2);
    bool found = false;
    for (const nlohmann::json& finding : json["findings"]) {
      // A broken set may give other findings besides the one looked for, so those with another
      // code or file are passed over and not counted as failures.
      if (finding["code"] != broken.Code || finding["file"] != broken.File) continue;
      found = true;
      EXPECT_EQ(finding["severity"], broken.Severity) << finding.dump();
      EXPECT_EQ(finding["test"], broken.Test) << finding.dump();
      if (broken.Line) {
        EXPECT_EQ(finding["line"], *broken.Line) << finding.dump();
      } else {
        // Null, not 0 or a left-out line number, is how the JSON says that a finding has no line.
        EXPECT_TRUE(finding["line"].is_null()) << finding.dump();
      }
      // The first finding with this code at this file is the one compared; later ones of the same
      // kind are not looked at.
      break;
    }
    EXPECT_TRUE(found) << json.dump(2);
    EXPECT_EQ(Snapshot(box.Data()), before);  // the data directory is only read
  }
}

// A time limit under 0.25 s is warned of at the task's entry: fewer than 5
// ticks pass, so one tick decides a run near it.
TEST(ToolCheck, WarnsOfATimeLimitUnderAQuarterSecond) {
  // The limit is given as the text that goes into the contest file. At about 18.2 ticks a second
  // 0.05 s is 0.91, so 0 ticks pass, and 0.1 s is 1.82, so 1 does, which also asks for the
  // singular wording. 0.25 itself gives no warning: the bound is exclusive.
  const struct {
    std::string Limit;
    std::optional<std::string> Passing;  // none: no warning
  } cases[] = {
      {"0.05", "(0 ticks pass)"}, {"0.1", "(1 tick passes)"}, {"0.2499", "(4 ticks pass)"},
      {"0", "(0 ticks pass)"},    {"-1", "(no run passes)"},  {"0.25", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Limit);
    TempTree box;
    WriteBase(box);
    box.Write("data/verseny.dat", CrLf(With(ContestLines, 2, test.Limit)));
    int exitCode = -1;
    const nlohmann::json json = CheckJson(box, box.Data(), exitCode);
    ASSERT_TRUE(json.is_object());
    std::vector<nlohmann::json> warned;
    for (const nlohmann::json& finding : json["findings"]) {
      const std::string message = finding["message"];
      // Picked by its wording and not by its code, because the entry's own note has the code
      // contest-file too.
      if (message.find("under 0.25 s") != std::string::npos) warned.push_back(finding);
    }
    if (!test.Passing) {
      EXPECT_TRUE(warned.empty()) << json.dump(2);
      EXPECT_EQ(exitCode, 0) << json.dump(2);
    } else {
      ASSERT_EQ(warned.size(), 1u) << json.dump(2);
      EXPECT_EQ(warned[0]["severity"], "warning");
      EXPECT_EQ(warned[0]["code"], "contest-file");
      EXPECT_EQ(warned[0]["line"], 2);  // the task's entry
      EXPECT_NE(warned[0]["message"].get<std::string>().find(test.Passing.value()),
                std::string::npos)
          << warned[0];
      // A lower bound: the warning alone makes the exit code at least 1.
      EXPECT_GE(exitCode, 1);
    }
  }
}

TEST(ToolCheck, PlainLinesFollowTheCompilerConvention) {
  TempTree box;
  WriteBase(box);
  // Two errors at once, one with a line and one without. Test 2 has no way out, so a first number
  // of 1 contradicts it, and test 1 loses its input file.
  box.Write("data/macska.ki2", CrLf({"1"}));
  fs::remove(box.Data() / "macska.be1");
  const RunResult run = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(run.ExitCode, 2);
  // The leading line break pins the match to the start of a line. The form is file, line, severity
  // and code in brackets; with no line number its colon is left out too, as here.
  EXPECT_NE(run.Console.find("\nmacska.be1: error: [missing-file] "), std::string::npos)
      << run.Console;
  EXPECT_NE(
      run.Console.find("\nmacska.ki2:1: error: [answer-flag] the first number 1 says there is a "
                       "solution, but no accepted mouse path exists\n"),
      std::string::npos)
      << run.Console;
  EXPECT_NE(run.Console.find("\ntask macska, 2 tests: 2 errors, 0 warnings, 1 note\n"),
            std::string::npos)
      << run.Console;
}

TEST(ToolCheck, FixLineEndsTurnsAnLfOnlySetIntoACleanOne) {
  TempTree box;
  box.Write("data/verseny.dat", LfOnly(ContestLines));
  box.Write("data/macska.be1", LfOnly(Input1));
  // No line end at all, unlike the other files, so the copy has to add one and not just replace an
  // LF.
  box.Write("data/macska.ki1", "2 3 4");
  box.Write("data/macska.be2", LfOnly(Input2));
  box.Write("data/macska.ki2", "0\n");
  // Not a file of the task. It must arrive in the copy with its LF line ends untouched, which
  // shows that the conversion is not applied to the whole directory.
  box.Write("data/notes.txt", "kept\nas it is\n");
  PlaceGrader(box);
  const auto before = Snapshot(box.Data());

  // First the set must fail as it stands; otherwise the clean result after the conversion would
  // prove nothing.
  int exitCode = -1;
  CheckJson(box, box.Data(), exitCode);
  EXPECT_EQ(exitCode, 2);

  const fs::path fixed = box.Root() / "fixed";
  const RunResult run = RunGradkit(box, {"check", box.Data().string(), "--fix-line-ends", fixed});
  // The exit code is that of the checked copy: the originals still have their LF line ends, as the
  // next comparison shows.
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  EXPECT_EQ(Snapshot(box.Data()), before);
  EXPECT_EQ(ReadAll(fixed / "verseny.dat"), CrLf(ContestLines));
  EXPECT_EQ(ReadAll(fixed / "macska.be1"), CrLf(Input1));
  EXPECT_EQ(ReadAll(fixed / "macska.ki1"), CrLf({"2 3 4"}));
  EXPECT_EQ(ReadAll(fixed / "macska.be2"), CrLf(Input2));
  EXPECT_EQ(ReadAll(fixed / "notes.txt"), "kept\nas it is\n");

  // The copy is never made over something that is there.
  const RunResult again = RunGradkit(box, {"check", box.Data().string(), "--fix-line-ends", fixed});
  EXPECT_EQ(again.ExitCode, 3);
  // An output directory within the data directory would change the data being read, so it is
  // refused with 3.
  const RunResult inside = RunGradkit(
      box, {"check", box.Data().string(), "--fix-line-ends", (box.Data() / "out").string()});
  EXPECT_EQ(inside.ExitCode, 3);
  // Neither refused run may leave a trace. Snapshot lists directories too, so even an empty "out"
  // would be seen.
  EXPECT_EQ(Snapshot(box.Data()), before);
}

TEST(ToolCheck, WhatCannotBeCheckedExitsWithThree) {
  TempTree box;
  WriteBase(box);
  // A tree with a contest file but no grader beside it, so nothing tells which task to check.
  TempTree unplaced;
  unplaced.Write("data/verseny.dat", CrLf(ContestLines));
  const std::vector<std::vector<std::string>> cases = {
      {"check"},
      {"check", unplaced.Data().string()},  // no grader placed, no task named
      {"check", (box.Root() / "nowhere").string()},
      {"check", (box.Data() / "verseny.dat").string()},
      {"check", box.Data().string(), "--no-such-option"},
  };
  for (const auto& arguments : cases) {
    const RunResult run = RunGradkit(box, arguments);
    EXPECT_EQ(run.ExitCode, 3) << arguments.back();
    // The reason goes to the error stream as exactly one line, for wrong usage as well as for a
    // path that cannot be read.
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
  }
}

// By default every task whose <task>.exe is this grader, a link or a copy,
// is checked, and no other; --task names the tasks instead. One summary
// line a task, each finding with its task, and the worst task's exit code.
TEST(ToolCheck, EveryPlacedTaskIsCheckedAndTheWorstCounts) {
  TempTree box;
  WriteBase(box);
  // After the number of entries, an entry is its name, the time limit, the number of tests T, the
  // number of score rows R, and then R rows of T points. macska has two tests; EGER and SZIGET
  // have one each.
  box.Write("data/verseny.dat", CrLf({"3", "macska", "1", "2", "1", "5 5", "EGER", "1", "1", "1",
                                      "7", "SZIGET", "1", "1", "1", "3"}));
  box.Write("data/EGER.be1", CrLf(Input1));
  box.Write("data/EGER.ki1", CrLf({"0"}));  // but the mouse escapes
  // A copy, where macska has a link, so that both ways of placing the grader are covered in one
  // run.
  fs::copy_file(grader::testing::GraderProgram(), box.Data() / "EGER.exe");
  // The name fits the entry SZIGET apart from case, but the bytes are not the grader's, so the
  // task must be left out of the default run.
  box.Write("data/sziget.exe", "another task's grader");

  const RunResult plain = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(plain.ExitCode, 2) << plain.Console;
  EXPECT_NE(
      plain.Console.find("\ntask macska, 2 tests: 0 errors, 0 warnings, 3 notes\n"
                         "test 1 (EGER.be1): N = 4, M = 4, the mouse escapes: 2 3 4: 1 error"),
      std::string::npos)
      << plain.Console;
  // Both task lines count 3 notes and the total is 3 as well, not 6: the contest file's notes are
  // shared by the tasks and counted once in the sum.
  EXPECT_NE(plain.Console.find("\ntask EGER, 1 test: 1 error, 0 warnings, 3 notes\n"
                               "2 tasks: 1 error, 0 warnings, 3 notes\n"),
            std::string::npos)
      << plain.Console;
  EXPECT_EQ(plain.Console.find("task SZIGET"), std::string::npos) << plain.Console;

  int exitCode = -1;
  const nlohmann::json json = CheckJson(box, box.Data(), exitCode);
  EXPECT_EQ(exitCode, 2);
  ASSERT_EQ(json["tasks"].size(), 2U) << json.dump(2);
  EXPECT_EQ(json["tasks"][0]["task"], "macska");
  EXPECT_EQ(json["tasks"][0]["errors"], 0);
  EXPECT_EQ(json["tasks"][1]["task"], "EGER");
  EXPECT_EQ(json["tasks"][1]["errors"], 1);
  // The sum over the checked tasks, 2 + 1; the test of SZIGET is not in it.
  EXPECT_EQ(json["tests"], 3);
  for (const nlohmann::json& finding : json["findings"]) {
    if (finding["code"] == "answer-flag") {
      EXPECT_EQ(finding["task"], "EGER") << finding.dump();
    }
    // A finding at the contest file belongs to no one task, so its task is null even though two
    // tasks are checked.
    if (finding["file"] == "verseny.dat") {
      EXPECT_TRUE(finding["task"].is_null()) << finding.dump();
    }
  }

  // Naming a task replaces the search for placed graders, so SZIGET is now checked and macska is
  // not. The name matches without regard to case, and the file names in the messages follow the
  // contest file's spelling.
  const RunResult named = RunGradkit(box, {"check", box.Data().string(), "--task", "sziget"});
  EXPECT_EQ(named.ExitCode, 2);
  EXPECT_NE(named.Console.find("\nSZIGET.be1: error: [missing-file] "), std::string::npos)
      << named.Console;
  EXPECT_EQ(named.Console.find("task macska"), std::string::npos) << named.Console;
}

// A score row is read as T numbers and then the rest of its line: a line
// with fewer takes the next line's numbers (0 at the end of the file), one
// with more loses them. Each is an error at the row's line saying so; rows
// that the grader reads as they stand are none.
TEST(ToolCheck, AScoreRowOfOtherThanTNumbersIsAnErrorSayingWhatTheGraderReads) {
  const std::string head = "verseny.dat:6: error: [contest-file] entry 1 \"macska\", score row 1: ";
  struct RowCase {
    std::string Name;
    std::vector<std::string> Contest;
    std::vector<std::string> Lines;  // every contest-file error, in order
    int ExitCode;
  };
  const std::vector<RowCase> cases = {
      {"short on the last line",
       {"1", "macska", "1", "2", "1", "5"},
       {head + "its line holds 1 of the T = 2 points; the grader reads 0 for test 2 (the file "
               "ends)"},
       2},
      {"short before another row",
       {"1", "macska", "1", "2", "2", "5", "6 7"},
       {head + "its line holds 1 of the T = 2 points; the grader reads test 2's from line 7 (6), "
               "skips the rest of line 7, and reads what follows out of place",
        "verseny.dat:7: error: [contest-file] entry 1 \"macska\", score row 2: its line holds 0 "
        "of the T = 2 points; the grader reads 0 for tests 1 to 2 (the file ends)"},
       2},
      {"short before the next entry",
       {"2", "macska", "1", "2", "1", "5", "sziget", "1", "0", "0"},
       {head + "its line holds 1 of the T = 2 points; the grader reads test 2's from line 7 "
               "(sziget), which it cannot read as a point: it stops there",
        "verseny.dat:7: error: [contest-file] entry 1: \"sziget\" is not a number: the grader "
        "stops with 106 on every contestant"},
       2},
      {"long",
       {"1", "macska", "1", "2", "1", "5 5 5"},
       {head + "its line holds 3 numbers for T = 2; the grader reads the first 2 and drops the "
               "rest (5)"},
       2},
      {"a row of a task with no tests",
       {"2", "macska", "1", "2", "1", "5 5", "sziget", "1", "0", "1", "3"},
       {"verseny.dat:11: error: [contest-file] entry 2 \"sziget\", score row 1: its line holds "
        "1 number for T = 0; the grader reads none and drops the rest (3)"},
       2},
      {"behind where the grader stops",
       {"1", "macska", "1e200", "2", "1", "5"},
       {"verseny.dat:3: error: [contest-file] entry 1: the time limit \"1e200\" is 2^127 or "
        "more: the grader stops with 205 on every contestant"},
       2},
      {"blanks around the row", {"1", "macska", "1", "2", "1", " 5\t5 "}, {}, 0},
      {"an LF inside the row", {"1", "macska", "1", "2", "1", "5\n5"}, {}, 1},
  };
  for (const RowCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TempTree box;
    // Supplies the placed grader and the test files; the contest file it writes is replaced at
    // once by the row's own.
    WriteBase(box);
    box.Write("data/verseny.dat", CrLf(row.Contest));
    const RunResult run = RunGradkit(box, {"check", box.Data().string()});
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Console;
    std::string errors;
    std::istringstream lines(run.Console);
    for (std::string line; std::getline(lines, line);) {
      // Keeps just the contest-file errors, in the order printed. Notes, warnings and errors of
      // other kinds stay out, such as those that follow when a test is not graded.
      if (line.find(": error: [contest-file]") != std::string::npos) errors += line + "\n";
    }
    std::string expected;
    for (const std::string& line : row.Lines) expected += line + "\n";
    // The whole text is compared, so an additional error, one left out or a changed order fails,
    // and an empty list demands that there be none.
    EXPECT_EQ(errors, expected) << run.Console;
  }
}

// Test files found only in another case get one note for the task, at its
// entry: the same whatever the number of tests.
TEST(ToolCheck, TestFilesInAnotherCaseGetOneNoteForTheTask) {
  TempTree box;
  WriteBase(box);
  // Just the name in the contest file changes; the test files stay lower case, so all four differ
  // from the names the grader builds.
  box.Write("data/verseny.dat", CrLf(With(ContestLines, 1, "MACSKA")));
  const RunResult run = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  const std::string note =
      "verseny.dat:2: note: [name-case] every test file is lower case; the grader finds them, as "
      "it matches names without the case of a-z\n";
  const std::size_t at = run.Console.find(note);
  EXPECT_NE(at, std::string::npos) << run.Console;
  // Searches on from behind the note just found: a second one, say one for each test, would fail
  // here.
  EXPECT_EQ(run.Console.find("[name-case]", at + note.size()), std::string::npos) << run.Console;
  EXPECT_NE(run.Console.find("task MACSKA, 2 tests: 0 errors, 0 warnings, 2 notes"),
            std::string::npos)
      << run.Console;

  // With one name in mixed case "lower case" no longer describes all the files, so the note
  // changes its wording and lists them as they are spelled on disk.
  fs::rename(box.Data() / "macska.ki2", box.Data() / "Macska.KI2");
  const RunResult mixed = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_NE(mixed.Console.find(
                "verseny.dat:2: note: [name-case] every test file is in another case of a-z than "
                "the grader builds their names (macska.be1, macska.ki1, macska.be2, Macska.KI2); "
                "the grader finds them"),
            std::string::npos)
      << mixed.Console;
}

// A byte-order mark in front of a file's first number is named as such, in
// each of the organiser's files.
TEST(ToolCheck, AByteOrderMarkIsNamed) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string stands = ": a UTF-8 byte-order mark (the bytes EF BB BF) stands before ";
  const std::string stops =
      " and makes it no number: the grader stops with 106 on every contestant\n";
  // The three kinds of file, each with the name its first number has in the message: the entry
  // count, N, and the first number of an expected output.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"verseny.dat",
       "verseny.dat:1: error: [contest-file] entry count" + stands + "\"1\"" + stops},
      {"macska.be1", "macska.be1:1: error: [format] N" + stands + "\"4\"" + stops},
      {"macska.ki2", "macska.ki2:1: error: [format] the first number" + stands + "\"0\"" + stops},
  };
  for (const auto& [file, line] : cases) {
    SCOPED_TRACE(file);
    TempTree box;
    WriteBase(box);
    // The argument, and with it ReadAll, is evaluated before Write is entered, so the old contents
    // are in hand when the file is written anew. The mark ends up directly before the first digit.
    box.Write("data/" + file, bom + ReadAll(box.Data() / file));
    const RunResult run = RunGradkit(box, {"check", box.Data().string()});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Console.find(line), std::string::npos) << run.Console;
  }
}

// A test input the grader cannot read is not summarised with counts it never
// read; its stop and its line ends are.
TEST(ToolCheck, AnUnreadTestIsNotSummarisedWithZeroCounts) {
  TempTree box;
  WriteBase(box);
  // Two different stops: the LF-only input makes the grader stop with 201, and the byte-order mark
  // in the second, whose line ends are right, with 106. The first summary therefore names its line
  // ends as well, the second does not.
  box.Write("data/macska.be1", LfOnly(Input1));
  box.Write("data/macska.be2", "\xEF\xBB\xBF" + CrLf(Input2));
  const RunResult run = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Console.find("\ntest 1 (macska.be1): the grader stops with 201 reading it, its "
                             "line ends make the grader read other lines, not judged: "),
            std::string::npos)
      << run.Console;
  EXPECT_NE(
      run.Console.find("\ntest 2 (macska.be2): the grader stops with 106 reading it, not judged: "),
      std::string::npos)
      << run.Console;
  EXPECT_EQ(run.Console.find("N = 0"), std::string::npos) << run.Console;
}

// The grader's verdicts in check's messages are decoded as show and the
// report decode them; the data's own bytes stay shown byte by byte.
TEST(ToolCheck, VerdictsAreDecodedAndTheDataShownByteByByte) {
  TempTree box;
  WriteBase(box);
  // With N = 4 the fourth vertex, 5, does not exist, so the grader's judge answers with its
  // verdict for a wrong vertex number.
  box.Write("data/macska.ki1", CrLf({"2 3 4 5"}));
  box.Write("data/verseny.dat",
            CrLf({"2", "macska", "1", "2", "1", "5 5", "sz\xC3\xA9p", "1", "0", "0"}));
  const RunResult run = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(run.ExitCode, 2);
  // The accented letters are expected as UTF-8 here.
  const std::string verdict =
      "the reference path 2 3 4 5 gets the grader's verdict \"HIBA: hib\xC3\xA1s sorsz\xC3\xA1m\" "
      "(wrong vertex number)";
  EXPECT_NE(run.Console.find("\nmacska.ki1:1: error: [reference-path] " + verdict + "\n"),
            std::string::npos)
      << run.Console;
  // The doubled backslashes make the expected text literal: the console must show the characters
  // \xC3 and \xA9, not the letter those two bytes form.
  EXPECT_NE(run.Console.find("verseny.dat:7: note: [contest-file] entry 2: \"sz\\xC3\\xA9p\""),
            std::string::npos)
      << run.Console;
  int exitCode = -1;
  const nlohmann::json json = CheckJson(box, box.Data(), exitCode);
  bool found = false;
  for (const nlohmann::json& finding : json["findings"]) {
    if (finding["code"] != "reference-path") continue;
    found = true;
    EXPECT_EQ(finding["message"], verdict);
  }
  // Without this the test would pass if no such finding were listed, since the comparison sits
  // inside the loop.
  EXPECT_TRUE(found) << json.dump(2);
}

// An LF-only contest file: the entries are listed as the grader reads them,
// each saying that this follows from the line ends, and the way out is named.
TEST(ToolCheck, LfOnlyContestFileSaysWhatTheGraderReadsAndWhy) {
  TempTree box;
  WriteBase(box);
  // Without a CR the grader takes the file for one line: it reads the entry count 1 and drops the
  // rest with that line. Entry 1 is then left with an empty name and zeros, and no entry matches
  // macska.
  box.Write("data/verseny.dat", LfOnly(ContestLines));
  const RunResult run = RunGradkit(box, {"check", box.Data().string()});
  EXPECT_EQ(run.ExitCode, 2);
  for (const std::string line :
       {"verseny.dat:1: error: [line-ends] line ends with LF without CR",
        "note: [contest-file] entry 1 as the grader reads it: \"\", time limit 0 s (0 ticks), "
        "T = 0, R = 0, points: none (so read because of the LF line ends above)\n",
        "verseny.dat: error: [contest-file] no entry matches the task macska: the grader grades "
        "no test (because of the LF line ends above)\n",
        "verseny.dat: note: [line-ends] gradkit check DATA_DIR --fix-line-ends OUT_DIR writes a "
        "copy of the data with CR LF line ends into OUT_DIR and checks the copy\n"}) {
    EXPECT_NE(run.Console.find(line), std::string::npos) << line << "\n" << run.Console;
  }
}

TEST(ToolCheck, MissingContestFileAndMissingTaskAreErrors) {
  TempTree box;
  WriteBase(box);
  int exitCode = -1;
  // The contest file has no such entry. The finding is looked for at the end of the list, behind
  // what the contest file itself gives, and has no line because there is no entry to point at.
  nlohmann::json json = CheckJson(box, box.Data(), exitCode, {"--task", "SZIGET"});
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(json["findings"].back()["code"], "contest-file");
  EXPECT_TRUE(json["findings"].back()["line"].is_null());

  fs::remove(box.Data() / "verseny.dat");
  json = CheckJson(box, box.Data(), exitCode);
  EXPECT_EQ(exitCode, 2);
  // Exactly one finding: without the contest file the tests are unknown, so nothing is said of the
  // test files that are still there.
  ASSERT_EQ(json["findings"].size(), 1U);
  EXPECT_EQ(json["findings"][0]["code"], "missing-file");
  EXPECT_EQ(json["findings"][0]["file"], "verseny.dat");
}

}  // namespace
