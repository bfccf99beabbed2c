// The files of one run of a program of the task, in its working directory:
// the test's input macska.be, and the answer macska.ki that it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "escape.h"

namespace example {

// The bytes of the test input (macska.be, or MACSKA.BE where only that is
// there); nothing when neither can be read.
std::optional<std::string> ReadTestInput();

// The graph of the test input; a missing or malformed input ends the
// program with exit code 1 and a line on standard error.
Graph ReadTestGraph(std::string_view program);

// Writes `answer` as macska.ki, whole or not at all: a failed write ends the
// program with exit code 1.
void WriteAnswer(std::string_view program, std::string_view answer);

}  // namespace example
