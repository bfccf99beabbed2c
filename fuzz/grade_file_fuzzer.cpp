// The grade-file reader on arbitrary bytes, with and without the shape that
// the contest file gives: it never fails but with a reason and a line within
// the file, and what it accepts has exactly the shape's tests and rows.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/report/grade_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  if (size < 2) return 0;
  // The first two bytes choose the shape: tests and rows from -1 to 22 and
  // -1 to 6, or none at all.
  std::optional<tool::GradeShape> shape;
  if (data[0] != 0xFF) shape = tool::GradeShape{data[0] % 24 - 1, data[1] % 8 - 1};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const tool::GradeFileRead read = tool::ParseGradeFile(bytes, shape);
  const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
  if (!read.Ok) {
    if (read.Reason.empty()) fuzz::Fail("refused without a reason");
    if (read.Line < 0 || read.Line > lines) fuzz::Fail("refused at a line the file lacks");
    return 0;
  }
  const tool::GradeFile& grades = read.Grades;
  if (shape &&
      (grades.Tests != std::max(shape->Tests, 0) || grades.Rows != std::max(shape->Rows, 0))) {
    fuzz::Fail("accepted a file of another shape");
  }
  if (grades.Tests < 0 || grades.Rows < 0 ||
      grades.Results.size() != static_cast<std::size_t>(grades.Rows) ||
      grades.Verdicts.size() != static_cast<std::size_t>(grades.Tests) ||
      grades.Times.size() != static_cast<std::size_t>(grades.Tests)) {
    fuzz::Fail("the tables do not have the file's tests and rows");
  }
  for (const auto& row : grades.Results) {
    if (row.size() != static_cast<std::size_t>(grades.Tests)) fuzz::Fail("a short row of results");
  }
  for (const auto& test : grades.Verdicts) {
    if (test.size() != static_cast<std::size_t>(grades.Rows))
      fuzz::Fail("a test short of verdicts");
  }
  // Reading the same bytes again gives the same.
  const tool::GradeFileRead again = tool::ParseGradeFile(bytes, shape);
  if (!again.Ok || again.Grades.Results != grades.Results || again.Grades.Times != grades.Times ||
      again.Grades.Verdicts != grades.Verdicts) {
    fuzz::Fail("a second reading differs");
  }
  return 0;
}
