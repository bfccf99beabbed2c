// The ends of a run: the numbered stop and the end without error.
#pragma once

#include <source_location>

namespace grader {

// Stop numbers raised by the range and arithmetic checks and by StoredReal.
enum : int {
  StopOutOfRange = 201,
  StopRealTooLarge = 205,
  StopOverflow = 215,
};

// The one exception of the grader: it carries the end of the run back to the
// program entry (or a test or fuzz harness), which exits with ExitCode. It is
// thrown only by RuntimeStop and EndRun and is never an error report.
struct RunEnd {
  int ExitCode;
};

// Writes out standard output, then the line "Runtime error NNN at XXXX:XXXX."
// and ends the run with `number` as the exit code. The location names the
// subsystem of the caller's source file and its line.
[[noreturn]] void RuntimeStop(int number,
                              std::source_location where = std::source_location::current());

// Writes out standard output and ends the run with `exitCode`, printing
// nothing more.
[[noreturn]] void EndRun(int exitCode);

}  // namespace grader
