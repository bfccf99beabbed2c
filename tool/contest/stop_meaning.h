// What the grader's exit codes and stop numbers mean to an organiser: the
// one table that every report of a stop takes its words from.
#pragma once

#include <string>

namespace grader::tool {

// The meaning of the grader's exit code `code` (0, 1, or the number of the
// stop that ended its run), in a few words: what failed and where to look.
std::string StopMeaning(int code);

}  // namespace grader::tool
