#include "grading/run.h"

#include "files/stop.h"
#include "grading/contest_file.h"
#include "grading/grade_book.h"
#include "grading/grade_file.h"
#include "grading/test_preparation.h"

namespace grader {

void RunGrading(TaskChecker checkTest) {
  LoadContestFile();
  const std::int16_t testCount = Book().TestCount;
  for (int test = 1; test <= testCount; ++test) {
    if (PrepareTest()) checkTest();
  }
  FinishGrading();
}

void FinishGrading() {
  GradeBook& book = Book();
  // Also true for a task of no tests: the close then finds nothing open.
  if (book.CurrentTest == book.TestCount) CloseTestFiles();
  WriteGradeFile();
  EndRun(0);
}

}  // namespace grader
