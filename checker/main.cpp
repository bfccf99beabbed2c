// The grader of the cat-and-mouse task. Its own name names the task, and the
// directory that holds it holds the contest file and the test data; it grades
// the contestant whose directory is the working directory.
#include "checker/answer.h"
#include "files/platform.h"
#include "files/stop.h"
#include "grading/run.h"

int main(int argc, char** argv) {
  grader::platform::IgnoreWriteSignals();
  grader::platform::RecordStartPath(argc > 0 ? argv[0] : nullptr);
  try {
    grader::RunGrading(grader::CheckTest);
  } catch (const grader::RunEnd& end) {
    return end.ExitCode;
  }
}
