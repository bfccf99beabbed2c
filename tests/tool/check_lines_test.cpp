// The pieces of gradkit check beneath the program: line ends as the grader
// and an editor see them, the CR LF copy, and the time limit in ticks.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tool/data/contest.h"
#include "tool/data/findings.h"
#include "tool/data/lines.h"

namespace {

using namespace grader::tool;

// One row of the table below: `Bytes` is checked as a file of kind `Role`, and `Findings` holds
// the expected severity and line pairs. An empty list means the bytes pass, and the order counts
// because the pairs are compared by index.
struct LineEndCase {
  std::string Bytes;
  TextRole Role;
  std::vector<std::pair<Severity, std::int64_t>> Findings;  // in report order
};

TEST(ToolCheckLines, LineEndFindings) {
  const std::vector<LineEndCase> cases = {
      {"1 2\r\n3 4\r\n", TextRole::TestInput, {}},
      {"", TextRole::TestInput, {}},
      {"1 2\n3 4\n", TextRole::TestInput, {{Severity::Error, 1}, {Severity::Warning, 2}}},
      {"1 2\r\n3 4\n", TextRole::TestInput, {{Severity::Warning, 2}}},
      {"1 2\r\n\n\r\n3\r\n", TextRole::ContestFile, {{Severity::Warning, 2}}},
      {"2 1 3\n0\n", TextRole::ExpectedOutput, {{Severity::Warning, 1}}},
      {"1 2\r3 4\r\n", TextRole::TestInput, {{Severity::Warning, 1}}},
      {"1 2\r\n3 4", TextRole::TestInput, {{Severity::Warning, 2}}},
      {"1 2\r\n3 4\r\n\x1A\n5\n", TextRole::TestInput, {}},  // nothing behind a Ctrl-Z is read
      {"MACSKA\n5\r\n", TextRole::ContestFile, {{Severity::Error, 1}}},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    CheckReport report;
    const bool error = CheckLineEnds(report, "f", c.Bytes, c.Role, 1);
    // The sizes must agree before the loop indexes both lists, hence the ASSERT. It ends the whole
    // test, so the cases after a failing one are not run.
    ASSERT_EQ(report.Findings.size(), c.Findings.size());
    for (std::size_t i = 0; i < c.Findings.size(); ++i) {
      EXPECT_EQ(report.Findings[i].Code, CheckCode::LineEnds);
      EXPECT_EQ(report.Findings[i].Level, c.Findings[i].first);
      EXPECT_EQ(report.Findings[i].Line, c.Findings[i].second);
    }
    // The return value says whether there is an error, not whether there is a finding. Looking at
    // the first expected pair is enough, since no row lists an error behind a warning.
    EXPECT_EQ(error, !c.Findings.empty() && c.Findings.front().first == Severity::Error);
  }
}

TEST(ToolCheckLines, ALoneLfTheGraderReadsAlikeIsAWarning) {
  int asked = 0;
  const auto alike = [&asked] {
    ++asked;
    return true;
  };
  CheckReport report;
  EXPECT_FALSE(CheckLineEnds(report, "f", "4\n4\r\n1 2\r\n", TextRole::TestInput, 1, alike));
  ASSERT_EQ(report.Findings.size(), 1U);
  EXPECT_EQ(report.Findings[0].Level, Severity::Warning);
  EXPECT_EQ(report.Findings[0].Line, 1);
  EXPECT_EQ(asked, 1);

  CheckReport clean;  // asked only about a lone LF with more of its line behind it
  // The one lone LF here ends the last line, so the counter must stay at 1 from the first call.
  CheckLineEnds(clean, "f", "4 4\r\n1 2\n", TextRole::TestInput, 1, alike);
  EXPECT_EQ(asked, 1);
}

TEST(ToolCheckLines, EditorLinesCountEveryKindOfLineEnd) {
  const std::string bytes = "a\r\nb\nc\rd\r\ne";
  const LineIndex lines(bytes);
  const std::vector<std::pair<std::uint64_t, std::int64_t>> cases = {
      {0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 3}, {7, 4}, {8, 4}, {10, 5}, {99, 5}};
  for (const auto& [offset, line] : cases) {
    EXPECT_EQ(lines.LineOf(offset), line) << offset;
    EXPECT_EQ(EditorLine(bytes, offset), line) << offset;
  }
}

TEST(ToolCheckLines, CopyEndsEveryLineWithCrLf) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 2\n3 4\n", "1 2\r\n3 4\r\n"},
      {"1 2\r3 4", "1 2\r\n3 4\r\n"},
      {"1 2\r\n3 4\r\n", "1 2\r\n3 4\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
      {"1\x1A\n2\n", "1\r\n\x1A\n2\n"},  // bytes from a Ctrl-Z on stay as they are
      {"1\r\x1A", "1\r\n\x1A"},
      {"a\r", "a\r\n"},
  };
  for (const auto& [bytes, fixed] : cases) {
    EXPECT_EQ(WithCrLf(bytes), fixed) << Printable(bytes);
    // Fed a byte at a time, so that a CR LF falls apart between two pieces.
    std::string piecewise;
    CrLfWriter writer([&](std::string_view piece) {
      piecewise += piece;
      return true;
    });
    for (const char byte : bytes) writer.Add(std::string_view(&byte, 1));
    // Whether the last line lacks its end, as in "1 2\r3 4", is known only once no more bytes
    // come, so the result is complete after Finish and not before.
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(piecewise, fixed) << Printable(bytes);
    CheckReport report;
    // Ties the two halves together: whatever the copy writes must pass the line end check without
    // a finding.
    CheckLineEnds(report, "f", WithCrLf(bytes), TextRole::TestInput, 1);
    EXPECT_TRUE(report.Findings.empty()) << Printable(bytes);
  }
}

TEST(ToolCheckLines, AHoleIsKeptAndEndsNoLine) {
  std::string bytes;
  std::vector<std::uint64_t> holes;
  CrLfWriter writer(
      [&](std::string_view piece) {
        bytes += piece;
        return true;
      },
      [&](std::uint64_t length) {
        // The length goes into a list of its own and a '#' into the text, so that the test sees
        // both how long a hole is and where it falls among the bytes.
        holes.push_back(length);
        bytes += '#';
        return true;
      });
  writer.Add("1 2\r");
  writer.AddHole(4096);
  writer.Add("\n3");
  writer.AddHole(10);
  // The last line is "3" and a hole, without a line end, so Finish adds the CR LF behind the '#'.
  EXPECT_TRUE(writer.Finish());
  // The CR before the hole is a line end of its own; the LF behind it too.
  EXPECT_EQ(bytes, "1 2\r\n#\r\n3#\r\n");
  EXPECT_EQ(holes, (std::vector<std::uint64_t>{4096, 10}));
}

TEST(ToolCheckLines, TimeLimitInTicksIsTheLargestTimeThatPasses) {
  // The values fit about 18.2 ticks a second, rounded down: 2.5 s is 45.5 and gives 45, and -1 s
  // is -18.2 and gives -19, not -18. A limit too large for the type is held at its maximum; one
  // too far below zero has no tick count at all.
  const std::vector<std::pair<long double, std::optional<std::int32_t>>> cases = {
      {5, 91},
      {10, 182},
      {1.5L, 27},
      {2.5L, 45},
      {0, 0},
      {-1, -19},
      {1e30L, std::numeric_limits<std::int32_t>::max()},
      {-1e30L, std::nullopt},
  };
  for (const auto& [limit, ticks] : cases) {
    EXPECT_EQ(TimeLimitTicks(limit), ticks) << static_cast<double>(limit);
  }
}

TEST(ToolCheckLines, PrintableShowsOddBytesAsHex) {
  EXPECT_EQ(Printable("HIBA: hib\xA0s\r\n"), "HIBA: hib\\xA0s\\x0D\\x0A");
  // The length 3 is needed: built from the literal alone, the string would end at the NUL and hold
  // just "a".
  EXPECT_EQ(Printable(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
