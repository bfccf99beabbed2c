// The grading run: load the task, prepare and check every test, write the
// grade file.
#pragma once

namespace grader {

// The task checker: judges the current test from its three open files and
// records the verdict through SetTestMessage and SetTestResult.
using TaskChecker = void (*)();

// Runs the whole grading with `checkTest` as the task checker. Never
// returns: every end of the run unwinds to the program entry.
[[noreturn]] void RunGrading(TaskChecker checkTest);

// Closes the last test's files, writes the grade file and ends the run with
// exit code 0.
[[noreturn]] void FinishGrading();

}  // namespace grader
