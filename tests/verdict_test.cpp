// The verdict on the contestant's answer, through the grader as a process:
// each row of a table is one test of a contest entry, and one run grades up
// to 20 rows into one grade file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

// The stored verdict texts, byte for byte.
constexpr std::string_view Correct = "HELYES";
constexpr std::string_view FormatError = "HIBA: Output form\xE1tum hiba";
constexpr std::string_view NoSolution = "HIBA: nincs megold\xA0s";
constexpr std::string_view HasSolution = "HIBA: van megold\xA0s";
constexpr std::string_view WrongVertex = "HIBA: hib\xA0s sorsz\xA0m";
constexpr std::string_view Caught = "HIBA: a macska elfogja az egeret";
constexpr std::string_view NotAHole =
    "HIBA: az \xA3t nem az B-valeg\x82rjukn\xA0l v\x82gz\x8B"
    "dik";

// Four vertices; the cat starts at 1, the mouse at 2; vertex 4 is the only
// hole. The cat reaches 3 at 4 and 4 at 7; the mouse 3 at 2, then 4 at 4.
const std::vector<std::string> WorkedEdges = {"1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"};

std::string Graph(const std::string& sizes, const std::string& starts,
                  const std::vector<std::string>& edges) {
  std::vector<std::string> lines = {sizes, starts};
  lines.insert(lines.end(), edges.begin(), edges.end());
  return CrLf(lines);
}

const std::string Worked = Graph("4 4", "1 2", WorkedEdges);
const std::string Solvable = CrLf({"2 3 4"});
const std::string Unsolvable = CrLf({"0"});

struct VerdictCase {
  const char* Name;
  std::string Input;
  std::string Expected;  // the reference answer in the data directory
  std::string Answer;    // the contestant's output
  std::string_view Verdict;
  int Result;
};

constexpr std::string_view TestIds = "123456789abcdefghijk";

// Writes the grader, the contest file with one entry of `rows.size()` tests
// and one score row, and each row's files; the run time of test i is i ticks.
void PlaceTests(const TempTree& box, const std::vector<VerdictCase>& rows) {
  box.LinkGrader("macska.exe");
  std::string points;
  for (std::size_t i = 0; i < rows.size(); ++i) points += i == 0 ? "1" : " 1";
  box.Write("data/verseny.dat",
            CrLf({"1", "MACSKA", "10", std::to_string(rows.size()), "1", points}));
  box.Write("work/MACSKA.exe", "");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string id(1, TestIds[i]);
    box.Write("data/MACSKA.be" + id, rows[i].Input);
    box.Write("data/MACSKA.ki" + id, rows[i].Expected);
    box.Write("work/MACSKA.ki" + id, rows[i].Answer);
    box.Write("work/MACSKA.st" + id, TimeRecord(static_cast<std::int32_t>(i + 1)));
  }
}

// The grade file of one score row: the results in fields of three, a verdict
// line per test, then the run times 1, 2, ... each followed by a space.
std::string GradeFileOf(const std::vector<VerdictCase>& rows) {
  std::string results;
  std::string verdicts;
  std::string times;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string test = std::to_string(i + 1);
    results += "  " + std::to_string(rows[i].Result);
    verdicts +=
        (test.size() == 1 ? " " : "") + test + ".1 " + std::string(rows[i].Verdict) + "\r\n";
    times += test + " ";
  }
  return results + "\r\n" + verdicts + times + "\r\n";
}

// Grades the rows, 20 tests a run, and checks every grade file whole.
void ExpectVerdicts(const std::vector<VerdictCase>& cases) {
  for (std::size_t first = 0; first < cases.size(); first += 20) {
    const std::vector<VerdictCase> rows(
        cases.begin() + static_cast<std::ptrdiff_t>(first),
        cases.begin() + static_cast<std::ptrdiff_t>(std::min(cases.size(), first + 20)));
    std::string names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      names += "\n  test " + std::to_string(i + 1) + ": " + rows[i].Name;
    }
    SCOPED_TRACE(names);
    TempTree box;
    PlaceTests(box, rows);
    const RunResult run = box.Run(box.Data() / "macska.exe");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(box.Read("work/MACSKA.grd"), GradeFileOf(rows));
  }
}

TEST(Verdict, WorkedExample) {
  const std::string slowStart = Graph("4 4", "1 2", {"1 3 4 4", "2 3 3 4", "3 4 3 2", "2 4 9 9"});
  ExpectVerdicts({
      {"2 3 4 reaches the hole first", Worked, Solvable, CrLf({"2 3 4"}), Correct, 1},
      {"2 4 arrives at 9, the cat at 7", Worked, Solvable, CrLf({"2 4"}), Caught, 0},
      {"2 1 with no edge arrives at 10000, as the cat", Worked, Solvable, CrLf({"2 1 3 4"}), Caught,
       0},
      {"2 3 ends off a hole", Worked, Solvable, CrLf({"2 3"}), NotAHole, 0},
      {"2 alone ends off a hole", Worked, Solvable, CrLf({"2"}), NotAHole, 0},
      {"2 3 5 names a vertex above N", Worked, Solvable, CrLf({"2 3 5"}), WrongVertex, 0},
      {"2 3 x is no number", Worked, Solvable, CrLf({"2 3 x"}), FormatError, 0},
      {"3 4 starts elsewhere", Worked, Solvable, CrLf({"3 4"}), HasSolution, 0},
      {"0 while a solution exists", Worked, Solvable, CrLf({"0"}), HasSolution, 0},
      {"0 with no solution", Worked, Unsolvable, CrLf({"0"}), Correct, 1},
      {"empty with no solution", Worked, Unsolvable, "", Correct, 1},
      {"2 3 4 with no solution", Worked, Unsolvable, CrLf({"2 3 4"}), NoSolution, 0},
      {"mouse takes 4 to 3, as the cat", slowStart, Solvable, CrLf({"2 3 4"}), Caught, 0},
  });
}

TEST(Verdict, Rules) {
  // The cat needs 22000 to 3, the mouse 20000; a second step 3 -> 3 brings
  // the mouse beyond 32767, which no 16-bit sum holds.
  const std::string farHole =
      Graph("3 3", "1 2", {"1 3 22000 0", "2 3 15000 20000", "3 3 10000 20000"});
  ExpectVerdicts({
      {"a path on the next line is not read", Worked, Solvable, CrLf({"2", "3 4"}), NotAHole, 0},
      {"lone LF line ends read the next lines as the path", Worked, Solvable, "2\n3\n4\n", Correct,
       1},
      {"Ctrl-Z ends the path", Worked, Solvable, "2 3\x1A 4\r\n", NotAHole, 0},
      {"3x is no number", Worked, Solvable, CrLf({"2 3x 4"}), FormatError, 0},
      {"3.5 is no number", Worked, Solvable, CrLf({"2 3.5 4"}), FormatError, 0},
      {"a first token that is no number", Worked, Solvable, CrLf({"x"}), FormatError, 0},
      {"vertex 0", Worked, Solvable, CrLf({"2 0"}), WrongVertex, 0},
      {"a negative vertex", Worked, Solvable, CrLf({"2 -1"}), WrongVertex, 0},
      {"an empty output while a solution exists", Worked, Solvable, "", HasSolution, 0},
      {"0 and anything after it with no solution", Worked, Unsolvable, CrLf({"0 x"}), Correct, 1},
      {"an empty expected output means no solution", Worked, "", CrLf({"0"}), Correct, 1},
      {"a path against an empty expected output", Worked, "", CrLf({"2 3 4"}), NoSolution, 0},
      {"one step toward the far hole is safe", farHole, Solvable, CrLf({"2 3"}), Correct, 1},
      {"an arrival beyond 32767 is caught", farHole, Solvable, CrLf({"2 3 3"}), Caught, 0},
      {"a start vertex that is a hole needs no step", Graph("4 4", "1 4", WorkedEdges), Solvable,
       CrLf({"4"}), Correct, 1},
      // The cat's row of a start above N was never set and reads as 0.
      {"a cat start above the vertex count", Graph("4 4", "5 2", WorkedEdges), Solvable,
       CrLf({"2 3 4"}), Caught, 0},
  });
}

// A million steps, none of them kept: over a self-loop the mouse crosses in
// no time, and over one that takes -32768, whose sum leaves 32 bits.
TEST(Verdict, LongPathIsJudgedStepByStep) {
  std::string path = "2";
  for (int step = 0; step < 1000000; ++step) path += " 2";
  path += "\r\n";
  ExpectVerdicts({
      {"mouse time 0", Graph("2 1", "1 2", {"2 2 10000 0"}), Solvable, path, Correct, 1},
      {"mouse time -32768", Graph("2 1", "1 2", {"2 2 10000 -32768"}), Solvable, path, Correct, 1},
  });
}

struct StopCase {
  const char* Name;
  std::string Input;
  std::string Expected;
  std::string Answer;
  std::string Console;  // the stop line up to its place in the checker
};

// A stop in test 2 ends the run: test 1 was judged, but no grade file is left.
TEST(Verdict, StopsEndTheRunWithoutGradeFile) {
  const std::vector<StopCase> cases = {
      {"cat start 0", Graph("4 4", "0 2", WorkedEdges), Solvable, CrLf({"2 3 4"}),
       "Runtime error 201 at 0002:"},
      {"cat start 101", Graph("4 4", "101 2", WorkedEdges), Solvable, CrLf({"2 3 4"}),
       "Runtime error 201 at 0002:"},
      {"mouse start 101", Graph("4 4", "1 101", WorkedEdges), Solvable, CrLf({"101 3"}),
       "Runtime error 201 at 0002:"},
      // Missing start vertices read as 0, so the answer 0 is the mouse's start.
      {"mouse start 0 with the answer 0", "4 0\r\n", Solvable, CrLf({"0"}),
       "Runtime error 201 at 0002:"},
      {"an expected output that is no number", Worked, CrLf({"x"}), CrLf({"0"}),
       "Runtime error 106 at 0002:"},
      {"a cat sum beyond 16 bits", Graph("2 1", "1 2", {"1 2 25000 0"}), Solvable, CrLf({"2"}),
       "Runtime error 215 at 0002:"},
  };
  for (const StopCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TempTree box;
    PlaceTests(box, {{"judged", Worked, Solvable, CrLf({"2 3 4"}), Correct, 1},
                     {row.Name, row.Input, row.Expected, row.Answer, {}, 0}});
    const RunResult run = box.Run(box.Data() / "macska.exe");
    EXPECT_EQ(run.ExitCode, std::stoi(row.Console.substr(14, 3)));
    ASSERT_EQ(run.Console.size(), row.Console.size() + 7) << run.Console;
    EXPECT_EQ(run.Console.substr(0, row.Console.size()), row.Console);
    const std::string place = run.Console.substr(row.Console.size(), 4);
    EXPECT_EQ(place.find_first_not_of("0123456789ABCDEF"), std::string::npos) << run.Console;
    EXPECT_EQ(run.Console.substr(row.Console.size() + 4), ".\r\n");
    EXPECT_FALSE(box.Exists("work/MACSKA.grd"));
  }
}

}  // namespace
}  // namespace grader::testing
