// A test input read number by number as the grader reads it, each value
// checked against what the grader does with it, then the grader's own
// reading and distance step.
#pragma once

#include <cstdint>
#include <filesystem>

#include "checker/test_graph.h"
#include "tool/data/files.h"
#include "tool/data/findings.h"

namespace grader::tool {

struct InputCheck {
  // The grader reads the graph and computes the cat's times without a stop,
  // N lies in 1..100 and both starts in 1..N: the answer can be judged.
  bool Judgeable = false;
  bool CountsKnown = false;  // N and M below are what the grader reads
  std::int32_t VertexCount = 0;
  std::int32_t EdgeCount = 0;
  bool LinesBroken = false;      // the grader reads other lines than an editor shows
  int Stop = 0;                  // the grader's stop on this input, 0 when none
  bool StopInDistances = false;  // the stop came in the distance step, the graph read
  TestGraph Graph;               // as the grader has it after the distance step
};

// Checks the test input of test `test`. With `linesBroken` (its line ends
// make the grader read other lines than an editor shows) only the grader's
// own reading is run, and the test is not judged further.
// True when the grader reads the same graph (or stops the same way) from
// `input` as from its copy with CR LF line ends, written in `scratchDir`.
bool ReadsAsItsLinesShow(const DataFile& input, const std::filesystem::path& scratchDir);

InputCheck CheckTestInput(CheckReport& report, const DataFile& input, int test, bool linesBroken);

}  // namespace grader::tool
