// The files of a contestant's directory that the grader refuses to open
// (a symbolic link, a second link of a file, a FIFO or anything else that is
// not a regular file, or read-only where it needs write access), named for
// the report's notes so that an organiser sees why before publishing.
#pragma once

#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"

namespace grader::tool {

// For the task's names that the grader opens in the contestant's directory
// (the program, each test's output and run-time record, the grade file),
// one note for each kind of refusal: "read-only (...): MACSKA.st1, MACSKA.st2".
// Missing files are no note: the grader's verdicts tell of them.
// `directory` is a handle of the contestant's directory; none when it is -1.
std::vector<std::string> RefusedFiles(int directory, const ContestTask& task);

}  // namespace grader::tool
