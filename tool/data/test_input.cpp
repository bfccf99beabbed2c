/*
 * Checks one test input by reading it twice with the grader's own reader. InputScan takes the
 * numbers one after another without stopping at a bad one, so each can be judged and reported at
 * its line; the second reading in CheckTestInput runs the grader's real graph reading and distance
 * step to learn whether and where they stop. That stop is reported by itself only where it came in
 * the distance step or the scan left no error to explain it. Every position comes from the shared
 * reader's offset, so reads and line skips must keep the grader's order. ReadsAsItsLinesShow
 * separately compares the file with a copy rewritten with CR LF line ends.
 */
#include "tool/data/test_input.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "files/status.h"
#include "files/stop.h"
#include "files/text_reader.h"
#include "tool/contest/grader_step.h"
#include "tool/data/lines.h"

namespace grader::tool {
namespace {

// Both bounds are inclusive: times 0 and 10000 pass silently, while -1 and 10001 get a warning
// from CheckTime.
constexpr std::int64_t SafeTimeLow = 0;
constexpr std::int64_t SafeTimeHigh = NoEdgeTime;

// One number as the grader's ReadInt took it, with where it stood.
struct Number {
  // Kept at 32 bits so that a time such as 40000 arrives whole and CheckTime can report it as
  // outside the 16-bit range.
  std::int32_t Value = 0;
  bool Present = false;  // a token was there (otherwise the data had ended: 0)
  bool Bad = false;      // a token that is no number (106)
  // Start and End are indexes into the file's bytes, with End just behind the token.
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
};

// Reads the test input in the grader's order, unchecked, so that every
// number can be judged on its own and reported at its line.
class InputScan {
 public:
  // Keeps references to the report and the input, so both must outlive the scan.
  InputScan(CheckReport& report, const DataFile& input, int test)
      : report_(report),
        input_(input),
        bytes_(input.Bytes),
        lines_(bytes_),
        dataEnd_(DataPart(bytes_).size()),
        test_(test) {}

  // Must run inside RunGraderStep, as CheckTestInput does it. Each group is read and its line
  // closed before it is judged, so the checks never move the reader.
  void Run() {
    OpenTextFile(reader_, input_.GraderName);
    // Leaves without a finding and with both counts empty; a stop of the second reading is then
    // still reported by CheckTestInput.
    if (TakeIoStatus() != 0) return;
    const Number n = Next("N");
    const Number m = Next("M");
    // A missing number reads as 0, which must not pass for a count that was given, so only real
    // numbers are kept.
    if (n.Present && !n.Bad) readN_ = n.Value;
    if (m.Present && !m.Bad) readM_ = m.Value;
    EndGroup("N and M");
    CheckCounts(n, m);
    const Number cat = Next("the cat's start");
    const Number mouse = Next("the mouse's start");
    EndGroup("the two starts");
    CheckStart(cat, n, "the cat's start C");
    CheckStart(mouse, n, "the mouse's start S");
    // With M = 0 or a negative M the loop does not run, and whatever follows counts as extra
    // content below.
    for (std::int32_t edge = 1; edge <= m.Value; ++edge) {
      // Looked at before the group is read, so one message can tell how many groups there are:
      // with M = 5 and three groups, edge 4 finds no token and the text says 3 of 5.
      if (!HasTokenByte(bytes_, Offset(), dataEnd_)) {
        Error(CheckCode::Format, LineOfLastToken(Offset()),
              fmt::format("the file ends after {} of M = {} edge groups: the grader reads the "
                          "missing ones as 0 0 0 0 and stops with 201",
                          edge - 1, m.Value));
        return;
      }
      if (!CheckEdge(edge, n)) return;
    }
    const std::uint64_t rest = Offset();
    // Searches up to the end of all bytes, not just to dataEnd_, so content behind the data part
    // is reported too.
    if (HasTokenByte(bytes_, rest, bytes_.size())) {
      Warning(
          CheckCode::ExtraData, LineOfFirstToken(rest, bytes_.size()),
          fmt::format("content after the M = {} edge groups: the grader never reads it", m.Value));
    }
  }

  // N and M as the grader's reader took them, when they were numbers.
  std::optional<std::int32_t> ReadN() const { return readN_; }
  std::optional<std::int32_t> ReadM() const { return readM_; }

 private:
  // The reader's offset as an index into the file's bytes.
  std::uint64_t Offset() const { return ByteIndex(input_, ReaderOffset(reader_)); }

  // Always returns a number, even a bad or missing one; callers must look at Bad and Present
  // before they trust Value.
  Number Next(std::string_view what) {
    Number number;
    const std::uint64_t before = Offset();
    number.Value = ReadInt(reader_);
    number.Bad = TakeIoStatus() != 0;
    number.End = Offset();
    // Decided by the bytes the read passed over, since a Value of 0 alone cannot tell a written 0
    // from data that had ended.
    number.Present = HasTokenByte(bytes_, before, number.End);
    // Counts back from the end: a three-byte token ending at index 12 starts at 9.
    number.Start = number.End - TokenBefore(bytes_, number.End).size();
    if (number.Bad && !formatReported_) {
      formatReported_ = true;
      Error(CheckCode::Format, lines_.LineOf(number.Start),
            fmt::format("{}: {}: the grader stops with 106 on every contestant", what,
                        NotANumber(TokenBefore(bytes_, number.End))));
    } else if (!number.Present && !formatReported_) {
      formatReported_ = true;
      // A missing number has no place of its own, so the line of the last token before it is
      // named.
      Error(CheckCode::Format, LineOfLastToken(before),
            fmt::format("the file ends before {} is given in full: the grader reads 0 for "
                        "what is missing",
                        what));
    }
    return number;
  }

  // The grader's SkipLine behind a group; numbers it drops are reported.
  void EndGroup(std::string_view group) {
    // The offsets around SkipLine enclose what it drops: for a line "5 7 9" holding N and M, the 9
    // lies between them and gives the warning.
    const std::uint64_t before = Offset();
    SkipLine(reader_);
    // The result is dropped on purpose: a status left by the skip must not be charged to the next
    // number.
    TakeIoStatus();
    const std::uint64_t after = Offset();
    if (HasTokenByte(bytes_, before, after)) {
      Warning(CheckCode::ExtraData, LineOfFirstToken(before, after),
              fmt::format("more on the line of {}: the grader drops it", group));
    }
  }

  // Bad or missing counts are left out here because Next has dealt with them. A negative M is only
  // a warning, as it merely means no edges.
  void CheckCounts(const Number& n, const Number& m) {
    if (n.Present && !n.Bad && (n.Value < 1 || n.Value > MaxVertices)) {
      Error(CheckCode::VertexCount, lines_.LineOf(n.Start),
            n.Value > MaxVertices
                ? fmt::format("N = {}: the grader holds at most 100 vertices and stops with 201",
                              n.Value)
                : fmt::format("N = {}: the graph must have 1..100 vertices", n.Value));
    }
    if (m.Present && !m.Bad && m.Value < 0) {
      Warning(CheckCode::Format, lines_.LineOf(m.Start),
              fmt::format("M = {}: the grader reads no edge", m.Value));
    }
  }

  void CheckStart(const Number& start, const Number& n, std::string_view what) {
    // Without a usable N there is no range to hold the start against, and N has its own finding by
    // then.
    if (start.Bad || !start.Present || n.Value < 1 || n.Value > MaxVertices) return;
    if (start.Value >= 1 && start.Value <= n.Value) return;
    // With N = 10, a start of 12 still falls inside the 100-vertex matrices and reads foreign
    // cells, while 150 falls outside them and stops the grader.
    Error(CheckCode::VertexRange, lines_.LineOf(start.Start),
          fmt::format("{} = {} is not a vertex 1..N = {}{}", what, start.Value, n.Value,
                      start.Value >= 1 && start.Value <= MaxVertices
                          ? ": the grader reads cells outside the graph"
                          : ": the grader stops with 201 when it judges a path"));
  }

  // Reads and checks one edge group; false when the data ended within it.
  bool CheckEdge(std::int32_t edge, const Number& n) {
    const std::string name = fmt::format("edge group {}", edge);
    const Number from = Next(name);
    const Number to = Next(name);
    const Number cat = Next(name);
    const Number mouse = Next(name);
    EndGroup(name);
    const std::int64_t line = lines_.LineOf(from.Start);
    // Numbers are read in order, so if the last of the four is there, the other three are too.
    if (!mouse.Present) return false;
    CheckEndpoint(from, n, edge);
    CheckEndpoint(to, n, edge);
    CheckTime(cat, edge, true);
    CheckTime(mouse, edge, false);
    if (InRange(from.Value, 1, MaxVertices) && InRange(to.Value, 1, MaxVertices)) {
      // The key is directed, so 3 -> 5 and 5 -> 3 are different pairs. try_emplace keeps the first
      // line, so a third copy still points to the first.
      const auto [first, added] = firstLine_.try_emplace({from.Value, to.Value}, line);
      if (!added) {
        Warning(CheckCode::DuplicateEdge, line,
                fmt::format("the pair {} -> {} is given again (first on line {}): the last one "
                            "counts",
                            from.Value, to.Value, first->second));
      }
    }
    return true;
  }

  // Two limits apply: with N = 10, endpoint 101 is an error because the grader stops, but 12 is
  // only a warning. When N itself is out of range, only the fixed limit is checked.
  void CheckEndpoint(const Number& end, const Number& n, std::int32_t edge) {
    if (end.Bad) return;
    const std::int64_t line = lines_.LineOf(end.Start);
    if (!InRange(end.Value, 1, MaxVertices)) {
      Error(CheckCode::VertexRange, line,
            fmt::format("edge group {}: endpoint {} is outside 1..100: the grader stops with 201",
                        edge, end.Value));
    } else if (end.Value > n.Value && InRange(n.Value, 1, MaxVertices)) {
      Warning(CheckCode::VertexRange, line,
              fmt::format("edge group {}: endpoint {} is above N = {}: the grader stores the edge "
                          "outside the graph and never uses it",
                          edge, end.Value, n.Value));
    }
  }

  // isCat changes only the wording. A time gets at most one finding: 40000 an error, 12000 a
  // warning, 10000 none.
  void CheckTime(const Number& time, std::int32_t edge, bool isCat) {
    if (time.Bad) return;
    const std::int64_t line = lines_.LineOf(time.Start);
    const std::string_view who = isCat ? "cat" : "mouse";
    if (!InRange(time.Value, std::numeric_limits<std::int16_t>::min(),
                 std::numeric_limits<std::int16_t>::max())) {
      Error(CheckCode::TimeRange, line,
            fmt::format("edge group {}: the {} time {} is outside -32768..32767: the grader stops "
                        "with 201",
                        edge, who, time.Value));
      return;
    }
    if (InRange(time.Value, SafeTimeLow, SafeTimeHigh)) return;
    std::string effect;
    if (isCat) {
      // Times within 0..10000 have left already, so a value that is not negative here is above
      // 10000.
      effect = time.Value < 0 ? "the cat's shortest times can fall below 0, and a cycle of "
                                "negative total drives them down until the grader stops with 215"
                              : "slower than no edge at all (10000), so a vertex left only by "
                                "such edges is a hole";
    } else {
      effect = time.Value < 0 ? "the mouse's arrival time goes down on this step, and a cycle "
                                "of negative total may be walked as often as a path likes"
                              : "slower than a step between vertices with no edge (10000)";
    }
    Warning(CheckCode::TimeRange, line,
            fmt::format("edge group {}: the {} time {} is outside 0..10000: {}", edge, who,
                        time.Value, effect));
  }

  // Both ends belong to the range; 64-bit parameters let 32-bit values meet 16-bit limits without
  // narrowing.
  static bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
  }

  // The line of the last token before `offset`: where the data ran out.
  std::int64_t LineOfLastToken(std::uint64_t offset) const {
    while (offset > 0 && !HasTokenByte(bytes_, offset - 1, offset)) --offset;
    // For "5 7" with a CR LF behind it and offset 5, the walk stops at 3 and asks for the line of
    // byte 2, the 7. Without any token it gives the line of byte 0.
    return lines_.LineOf(offset > 0 ? offset - 1 : 0);
  }

  // Callers first make sure that a token lies in the range; otherwise the line of `to` would come
  // back.
  std::int64_t LineOfFirstToken(std::uint64_t from, std::uint64_t to) const {
    while (from < to && !HasTokenByte(bytes_, from, from + 1)) ++from;
    return lines_.LineOf(from);
  }

  void Error(CheckCode code, std::int64_t line, std::string message) {
    Report(report_, Severity::Error, code, input_.Name, line, test_, std::move(message));
  }
  void Warning(CheckCode code, std::int64_t line, std::string message) {
    Report(report_, Severity::Warning, code, input_.Name, line, test_, std::move(message));
  }

  CheckReport& report_;
  const DataFile& input_;
  // lines_ and dataEnd_ are built from bytes_, so it must stay declared before them.
  std::string_view bytes_;
  LineIndex lines_;
  std::uint64_t dataEnd_;
  int test_;
  TextReader reader_;
  bool formatReported_ = false;  // only the first bad or missing number: the grader stops there
  std::optional<std::int32_t> readN_;
  std::optional<std::int32_t> readM_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> firstLine_;
};

// The graph is assigned only when the whole reading succeeds; after a stop it keeps what the
// caller put in.
StepOutcome ReadGraph(const Text& name, TestGraph& graph) {
  TextReader reader;
  return RunGraderStep([&] {
    OpenTextFile(reader, name);
    CheckIoStatus();
    graph = ReadTestGraph(reader);
  });
}

bool SameGraph(const TestGraph& a, const TestGraph& b) {
  if (a.VertexCount != b.VertexCount || a.EdgeCount != b.EdgeCount || a.CatStart != b.CatStart ||
      a.MouseStart != b.MouseStart) {
    return false;
  }
  // Compares all MaxVertices rows, not just those up to N, so edges stored outside the graph count
  // as a difference as well.
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    if (a.CatTime.Row(from) != b.CatTime.Row(from) ||
        a.MouseTime.Row(from) != b.MouseTime.Row(from)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// False also when the copy cannot be written, so false alone does not prove that the lines differ.
bool ReadsAsItsLinesShow(const DataFile& input, const std::filesystem::path& scratchDir) {
  constexpr std::string_view CopyName = "lines.be";
  const std::filesystem::path copy = scratchDir / CopyName;
  if (!WriteWithCrLf(copy, input.Bytes)) return false;
  TestGraph asRead;
  TestGraph asShown;
  const StepOutcome read = ReadGraph(input.GraderName, asRead);
  const StepOutcome shown = ReadGraph(DataFileName(scratchDir, CopyName), asShown);
  std::error_code ignored;
  // Removed only after both readings; a failed removal does not change the answer.
  std::filesystem::remove(copy, ignored);
  // Two readings that stop alike with the same code count as equal, since both graphs then keep
  // their defaults.
  return read.Ended == shown.Ended && read.ExitCode == shown.ExitCode && SameGraph(asRead, asShown);
}

InputCheck CheckTestInput(CheckReport& report, const DataFile& input, int test, bool linesBroken) {
  // The report may already hold findings on other files; only those added from here on tell
  // whether the scan found an error.
  const std::size_t findingsBefore = report.Findings.size();
  std::optional<std::int32_t> readN;
  std::optional<std::int32_t> readM;
  // With broken line ends the scan is left out, because the lines it names would not be those the
  // reader follows.
  if (!linesBroken) {
    InputScan scan(report, input, test);
    RunGraderStep([&] { scan.Run(); });
    readN = scan.ReadN();
    readM = scan.ReadM();
  }
  bool errorFound = false;
  for (std::size_t f = findingsBefore; f < report.Findings.size(); ++f) {
    errorFound = errorFound || report.Findings[f].Level == Severity::Error;
  }

  InputCheck check;
  TextReader reader;
  bool graphRead = false;
  const StepOutcome outcome = RunGraderStep([&] {
    OpenTextFile(reader, input.GraderName);
    CheckIoStatus();
    check.Graph = ReadTestGraph(reader);
    // Set between the two steps, so a stop can be put down to the reading (still false) or to the
    // distance step (true).
    graphRead = true;
    ComputeCatDistances(check.Graph);
  });
  // What the grader read, also where it stopped before it stored the value.
  check.VertexCount = readN.value_or(check.Graph.VertexCount);
  check.EdgeCount = readM.value_or(check.Graph.EdgeCount);
  // Where the reading stopped before the graph was stored, only the scan knows them.
  check.CountsKnown = graphRead || (readN && readM);
  check.LinesBroken = linesBroken;
  check.Stop = outcome.Ended ? outcome.ExitCode : 0;
  check.StopInDistances = outcome.Ended && graphRead;
  const std::string_view bytes = input.Bytes;
  if (outcome.Ended && graphRead) {
    // Given without a line, as a sum of several times belongs to no single place in the file.
    Report(
        report, Severity::Error, CheckCode::DistanceOverflow, input.Name, std::nullopt, test,
        fmt::format("the grader's distance step stops with {}: a sum of the cat's times leaves "
                    "the 16-bit range (times far outside 0..10000, or a cycle of negative total)",
                    outcome.ExitCode));
  } else if (outcome.Ended && (linesBroken || !errorFound)) {
    // The reader stands behind what it consumed, so the byte before it is looked up; the test for
    // 0 keeps the unsigned index from wrapping.
    const std::uint64_t offset = ByteIndex(input, ReaderOffset(reader));
    Report(report, Severity::Error, CheckCode::Format, input.Name,
           EditorLine(bytes, offset > 0 ? offset - 1 : 0), test,
           fmt::format("the grader stops with {} reading this file{}", outcome.ExitCode,
                       linesBroken ? ", as its line ends make it read other lines" : ""));
  }
  const TestGraph& graph = check.Graph;
  const auto isVertex = [&](std::int32_t v) { return v >= 1 && v <= graph.VertexCount; };
  // These are the conditions FindMousePath needs: finished cat times, N in 1..100 and both starts
  // in 1..N. Findings are not consulted, so a test with mere warnings stays judgeable.
  check.Judgeable = !linesBroken && !outcome.Ended && graph.VertexCount >= 1 &&
                    graph.VertexCount <= MaxVertices && isVertex(graph.CatStart) &&
                    isVertex(graph.MouseStart);
  return check;
}

}  // namespace grader::tool
