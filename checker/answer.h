// Judging the contestant's answer: the verdict texts, the hole test and the
// walk along the mouse's path.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "checker/test_graph.h"
#include "files/text_file.h"

namespace grader {

enum class Verdict : std::uint8_t {
  FormatError,
  NoSolution,   // the answer claims a path where there is none
  HasSolution,  // the answer misses the path that exists, or starts elsewhere
  WrongVertex,
  Caught,
  NotAHole,
  Correct,
};

// The texts stored for each verdict, byte for byte.
constexpr std::array<std::string_view, 7> VerdictTexts = {
    "HIBA: Output form\xE1tum hiba",
    "HIBA: nincs megold\xA0s",
    "HIBA: van megold\xA0s",
    "HIBA: hib\xA0s sorsz\xA0m",
    "HIBA: a macska elfogja az egeret",
    "HIBA: az \xA3t nem az B-valeg\x82rjukn\xA0l v\x82gz\x8B"
    "dik",
    "HELYES",
};

// True when every way out of `vertex` takes the cat at least NoEdgeTime;
// the row of `vertex` is scanned, in increasing order.
bool IsHole(const TestGraph& graph, std::int32_t vertex);

// Reads whether the test has a solution and judges the contestant's answer
// against the graph, storing exactly one verdict in row 1 of the current
// test. The path is judged while it is read and is not kept.
void JudgeAnswer(const TestGraph& graph, TextReader& expected, TextReader& contestant);

// The task checker: the graph, the cat's times, then the verdict.
void CheckTest();

}  // namespace grader
