// The shape of a task's grade file, which the contest file's entry gives.
#pragma once

namespace grader::tool {

// The counts of a task's entry; the grade file must have exactly its sections.
struct GradeShape {
  int Tests = 0;
  int Rows = 0;
};

}  // namespace grader::tool
