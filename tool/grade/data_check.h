// The check of the contest data that grade and report run first: gradkit
// check's findings on the contest file and on each task's tests, with its
// answer-flag check, but without the junk set. Grading goes on whatever it
// finds; its errors and warnings are printed first and head the page.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tool/report/report.h"

namespace grader::tool {

// The errors and warnings of the check of `dataDir` for those of `tasks`
// whose placed grader is the grader of this gradkit (the check knows only
// its data), in check's order.
std::vector<DataCheckLine> CheckDataBeforeGrading(const std::filesystem::path& dataDir,
                                                  const std::vector<const ContestTask*>& tasks);

// Writes each line, then a line of their counts, to `err`, each as
// "gradkit COMMAND: ..."; nothing when there are none.
void PrintDataCheck(const std::vector<DataCheckLine>& lines, const std::filesystem::path& dataDir,
                    std::string_view command, std::ostream& err);

}  // namespace grader::tool
