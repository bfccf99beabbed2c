// The task's identity and its entry in the contest description file.
#pragma once

namespace grader {

// Takes the data directory and the task name from the program's own path,
// reads the task's entry from "verseny.dat" in the data directory into the
// grade book, and checks that the contestant's program exists. Ends the run
// itself with exit code 1 when the contest file cannot be opened, and
// through FinishGrading when the contestant's program is missing.
void LoadContestFile();

}  // namespace grader
