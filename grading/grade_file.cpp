/*
 * Turns the filled grade book into three blocks of text: one line of results per row, one verdict
 * line per test and row, and a closing line of run times. CheckIoStatus follows the create, the
 * writes of each loop pass and the close, so a failure ends the run at that point.
 */
#include "grading/grade_file.h"

#include "files/status.h"
#include "files/text_file.h"
#include "files/text_writer.h"
#include "grading/grade_book.h"

namespace grader {

void WriteGradeFile() {
  const GradeBook& book = Book();
  Text name = book.TaskName;
  name.Append(".grd");
  TextWriter grade;
  CreateTextFile(grade, name);
  CheckIoStatus();

  for (int row = 1; row <= book.RowCount; ++row) {
    for (int test = 1; test <= book.TestCount; ++test) {
      WriteInt(grade, book.ResultTable.At(row, test), 3);
      CheckIoStatus();
    }
    WriteLineEnd(grade);
    CheckIoStatus();
  }

  // Test is the outer loop here, unlike above: two tests and two rows give 1.1, 1.2, 2.1, 2.2.
  for (int test = 1; test <= book.TestCount; ++test) {
    for (int row = 1; row <= book.RowCount; ++row) {
      WriteInt(grade, test, 2);
      WriteChar(grade, '.', 0);
      WriteInt(grade, row, 1);
      WriteChar(grade, ' ', 0);
      WriteText(grade, book.MessageTable.At(row, test).View(), 0);
      WriteLineEnd(grade);
      CheckIoStatus();
    }
  }

  for (int test = 1; test <= book.TestCount; ++test) {
    WriteInt(grade, book.TestTimes.At(test), 0);
    WriteChar(grade, ' ', 0);
    CheckIoStatus();
  }
  WriteLineEnd(grade);
  CheckIoStatus();
  CloseTextFile(grade);
  CheckIoStatus();
}

}  // namespace grader
