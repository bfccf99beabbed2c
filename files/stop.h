// The ends of a run: the numbered stop and the end without error.
#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace grader {

// Where a check was made: the caller's source file and line, filled in by a
// default argument. Some compilers in use lack std::source_location; their
// builtins give the same two facts.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};
#endif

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
[[noreturn]] void RuntimeStop(int number, SourceLocation where = SourceLocation::current());

// Writes out standard output and ends the run with `exitCode`, printing
// nothing more.
[[noreturn]] void EndRun(int exitCode);

}  // namespace grader
