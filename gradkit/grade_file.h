// The grade file: results, verdict lines and run times for later tools.
#pragma once

namespace grader {

// Writes TaskName + ".grd" in the working directory from the grade book,
// replacing any file of that name. Every failure ends the run with a stop,
// leaving the file incomplete.
void WriteGradeFile();

}  // namespace grader
