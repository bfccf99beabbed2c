// gradkit show: a grade file on a terminal, line by line with the bytes a
// terminal would not show written as \xNN, then every test's result, time
// and verdict with the grader's verdict texts in UTF-8.
#pragma once

#include <filesystem>
#include <ostream>

namespace grader::tool {

// Writes the view of the grade file at `path` to `out`. Returns 0, or 1 when
// the file cannot be read or does not have the layout of a grade file.
int ShowGradeFile(const std::filesystem::path& path, std::ostream& out);

// Writes how each test's run ended, as the execution record at `path` (of
// gradkit run) tells it, with what it shows of why. Returns 0, or 1 when it
// cannot be read or is no execution record.
int ShowExecutionRecord(const std::filesystem::path& path, std::ostream& out);

}  // namespace grader::tool
