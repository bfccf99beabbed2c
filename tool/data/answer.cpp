/*
 * Checks an expected output in two stages. The first number is taken with the grader's own reader
 * and compared, as zero or not zero, with the result of the search. Only when both say that a
 * solution exists, and more follows on the same line, is the file judged as if it were a
 * contestant's answer to itself. An unreadable or wrong first number ends the check before that.
 */
#include "tool/data/answer.h"

#include <fmt/format.h>

#include <string>

#include "files/status.h"
#include "files/text_reader.h"
#include "tool/contest/grader_step.h"
#include "tool/data/judge.h"
#include "tool/data/lines.h"
#include "tool/text/verdict_text.h"

namespace grader::tool {
namespace {

constexpr std::size_t ShownLineLimit = 60;

// The expected output's first number and whether a second one follows on
// the same line, as the grader's reader takes them.
struct FirstLine {
  std::int32_t Value = 0;
  // Tells a written 0 from the 0 that reading yields when the file holds no number.
  bool Present = false;
  bool Bad = false;
  bool HoldsPath = false;
  // The byte index just behind what was read; the token is found by looking back from here.
  std::uint64_t End = 0;
};

FirstLine ReadFirstLine(const DataFile& expected) {
  FirstLine first;
  TextReader reader;
  RunGraderStep([&] {
    OpenTextFile(reader, expected.GraderName);
    // A failed open leaves the defaults, which the caller treats like a file without a number.
    if (TakeIoStatus() != 0) return;
    first.Value = ReadInt(reader);
    // The status must be taken before the next read, so that a bad number is not blamed on the
    // line-end test.
    first.Bad = TakeIoStatus() != 0;
    first.End = ByteIndex(expected, ReaderOffset(reader));
    first.Present = HasTokenByte(expected.Bytes, 0, first.End);
    if (first.Bad || !first.Present) return;
    const bool lineEnds = AtLineEnd(reader);
    first.HoldsPath = TakeIoStatus() == 0 && !lineEnds;
  });
  return first;
}

std::string ShownLine(std::string_view bytes, std::uint64_t from) {
  // The start is clamped because substr throws when it lies beyond the end.
  std::string_view line = bytes.substr(std::min<std::uint64_t>(from, bytes.size()));
  line = line.substr(0, std::min(line.find_first_of("\r\x1A"), line.size()));
  if (line.size() <= ShownLineLimit) return Printable(line);
  return fmt::format("{} ...", Printable(line.substr(0, ShownLineLimit)));
}

}  // namespace

AnswerState CheckExpectedOutput(CheckReport& report, const DataFile& expected, int test,
                                const InputCheck& input, const SearchResult& search) {
  const std::string_view bytes = expected.Bytes;
  const FirstLine first = ReadFirstLine(expected);
  const std::string_view token = TokenBefore(bytes, first.End);
  // Stepping back by the token's length gives the line where the number starts; with no token it
  // is the line where reading ended.
  const std::int64_t line = EditorLine(bytes, first.End - token.size());
  if (first.Bad) {
    Report(report, Severity::Error, CheckCode::Format, expected.Name, line, test,
           fmt::format("the first number: {}: the grader stops with 106 on every contestant",
                       NotANumber(token)));
    return AnswerState::Unreadable;
  }

  const bool claimsSolution = first.Value != 0;
  if (claimsSolution != search.Exists) {
    const std::string said = first.Present ? fmt::format("the first number {}", first.Value)
                                           : std::string("the file holds no number, read as 0: it");
    Report(
        report, Severity::Error, CheckCode::AnswerFlag, expected.Name, line, test,
        search.Exists
            ? fmt::format("{} says there is no solution, but the mouse escapes: {}", said,
                          DescribePath(search.Path))
            : fmt::format("{} says there is a solution, but no accepted mouse path exists", said));
    return AnswerState::FlagWrong;
  }

  if (claimsSolution && first.HoldsPath) {
    // The same name is passed for both files, so the reference path is measured against its own
    // file.
    const JudgeOutcome judged =
        RunJudgeAnswer(input.Graph, test, expected.GraderName, expected.GraderName);
    const std::string path = ShownLine(bytes, first.End - token.size());
    if (judged.Step.Ended) {
      Report(report, Severity::Error, CheckCode::ReferencePath, expected.Name, line, test,
             fmt::format("the grader stops with {} judging the reference path {}",
                         judged.Step.ExitCode, path));
    } else if (judged.Message != CorrectVerdict()) {
      Report(report, Severity::Error, CheckCode::ReferencePath, expected.Name, line, test,
             fmt::format("the reference path {} gets the grader's verdict \"{}\" ({})", path,
                         VerdictUtf8(judged.Message), VerdictMeaning(judged.Message)));
    }
  }
  // A faulty reference path is reported but still returns Agrees, because the state speaks only of
  // the first number.
  return AnswerState::Agrees;
}

}  // namespace grader::tool
