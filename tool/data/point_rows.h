// The score rows of the contest file against their entry's T: each row is
// read by the grader as T numbers and then the rest of its line, so a row
// with fewer numbers on its line takes the next line's (or 0 at the end of
// the file), and one with more loses them.
#pragma once

#include "tool/contest/grader_step.h"
#include "tool/data/files.h"
#include "tool/data/findings.h"

namespace grader::tool {

// Reports every score row of every entry of the loaded contest file `file`
// whose line holds fewer or more numbers than its entry's T, at the row's
// line, saying what the grader reads instead. Entries are followed as the
// grader reads them, up to where its reading stops (`contest`, the grader's
// reading of the file).
void CheckPointRows(CheckReport& report, const DataFile& file, const ContestRead& contest);

}  // namespace grader::tool
