/*
 * Keeps one grade book for the whole process, built on first use, and files messages and results
 * under the book's current test.
 */
#include "grading/grade_book.h"

#include <optional>

namespace grader {
namespace {

std::optional<GradeBook>& Instance() {
  static std::optional<GradeBook> book;
  if (!book) book.emplace();
  return book;
}

}  // namespace

GradeBook& Book() {
  return *Instance();
}

void SetTestMessage(std::int16_t row, std::string_view text) {
  GradeBook& book = Book();
  book.MessageTable.At(row, book.CurrentTest).Assign(text);
}

void SetTestResult(std::int16_t row, std::int16_t value) {
  GradeBook& book = Book();
  book.ResultTable.At(row, book.CurrentTest) = value;
}

void ResetGradeBook() {
  // Takes the optional itself, because a reference from Book could not destroy and rebuild the
  // object.
  std::optional<GradeBook>& book = Instance();
  book.reset();  // the file objects give their handles back
  book.emplace();
}

}  // namespace grader
