// The grade file: results, verdict lines and run times for later tools.
#pragma once

namespace grader {

// Writes TaskName + ".grd" in the working directory from the grade book,
// replacing any file of that name. Every failure ends the run with a stop;
// once writing has begun, a stop leaves no grade file at all, never a part
// of one.
void WriteGradeFile();

}  // namespace grader
