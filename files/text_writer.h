// Text output: the write operations, and standard output as a writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/stop.h"
#include "files/text_file.h"

namespace grader {

// Every write below does nothing while a status is pending, and sets 105 on
// a writer that is not open for writing. Bytes go through the writer's
// buffer, which is written out when full, on close, and after every write
// on the console.

// The text, preceded by spaces up to `width`; never cut.
void WriteText(TextWriter& writer, std::string_view text, int width);
// The byte, preceded by width - 1 spaces.
void WriteChar(TextWriter& writer, char byte, int width);
// The value in decimal, "-" before a negative one, preceded by spaces up to `width`.
void WriteInt(TextWriter& writer, std::int32_t value, int width);
// CR LF.
void WriteLineEnd(TextWriter& writer);

// Standard output, open for writing from the start of the run.
TextWriter& Console();

// Writes `text` and CR LF on the console in checked mode: a failure ends the
// run with its status at the caller's place.
void WriteConsoleLine(std::string_view text, SourceLocation where = SourceLocation::current());

// Writes out what the console holds, ignoring failures: the last act of every
// end of the run.
void FlushConsole();

// Writes bytes straight to the console, ignoring failures (the stop line).
void WriteConsoleBytes(std::string_view bytes);

// Points the console at another handle and drops what it held: for test and
// fuzz harnesses that run the grader in-process.
void BindConsole(int handle);

}  // namespace grader
