// Reading a grade file back, strictly: every line as the grader writes it,
// or the reason and the line where it is not. Nothing is guessed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/contest/grade_shape.h"

namespace grader::tool {

struct GradeFile {
  int Tests = 0;
  int Rows = 0;
  std::vector<std::vector<std::int16_t>> Results;  // [row - 1][test - 1]
  std::vector<std::vector<std::string>> Verdicts;  // [test - 1][row - 1], bytes as written
  std::vector<std::int32_t> Times;                 // [test - 1], ticks; -1 when none
};

struct GradeFileRead {
  bool Ok = false;
  std::string Reason;  // why the file is malformed
  int Line = 0;        // the line of the fault, from 1; 0 for the file as a whole
  GradeFile Grades;
};

// Reads the bytes of a grade file. With a shape the file must hold exactly
// that many tests and score rows (a count below 0 counts as 0); without one
// the times line gives the tests and the line count the rows.
GradeFileRead ParseGradeFile(std::string_view bytes, std::optional<GradeShape> shape);

// Reads the grade file at `path`: only a regular file that is not a symbolic
// link is opened.
GradeFileRead ReadGradeFile(const std::filesystem::path& path, std::optional<GradeShape> shape);

// A run time in seconds, ticks x 5 / 91 with two decimals; empty for a
// negative time (none recorded).
std::string SecondsText(std::int32_t ticks);

// The bytes of a regular file that is not a symbolic link, at most
// `limit` bytes; nullopt with `reason` set otherwise, NoSuchFile exactly
// when no file of that name is there.
constexpr std::string_view NoSuchFile = "no such file";
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit,
                                         std::string& reason);

}  // namespace grader::tool
