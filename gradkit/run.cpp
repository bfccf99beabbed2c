#include "gradkit/run.h"

#include "files/stop.h"
#include "gradkit/contest_file.h"
#include "gradkit/grade_book.h"
#include "gradkit/grade_file.h"
#include "gradkit/test_preparation.h"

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
