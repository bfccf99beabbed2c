// Shows a grade file on a terminal: first the file itself, line by line, with
// every byte that a terminal would not show as it is written as \xNN; then a
// table with the result, the run time and the verdict of every test, where the
// grader's own verdict texts appear in UTF-8. The same as `gradkit show`: one
// reader of grade files and one decoding of the verdicts.
//
//   grade_summary GRADE_FILE
#include <iostream>

#include "tool/grade_show.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: grade_summary GRADE_FILE\n";
    return 2;
  }
  return grader::tool::ShowGradeFile(argv[1], std::cout);
}
