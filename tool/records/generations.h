// The earlier outputs and time records of a task in a contestant's
// directory, moved out of the way before a run: each run's into a numbered
// generation of its own under old/, so that nothing handed in or made by an
// earlier run is ever deleted. The first generation is what was handed in.
#pragma once

#include <string>
#include <vector>

#include "tool/records/execution_record.h"

namespace grader::tool {

// The names of the task's outputs and time records in `contestant`, any
// case, sorted.
std::vector<std::string> RunFilesAt(int contestant, const std::string& task);

// One more than the largest generation in `old` (1 when there is none).
int NextGeneration(int old);

// Moves `names` of `contestant` into old/<generation>/ (made here), which
// `earlier` records.
bool MoveEarlier(int contestant, int old, const EarlierFiles& earlier,
                 const std::vector<std::string>& names, std::string& error);

// Finishes the move that a run ended part way recorded in `earlier`: each
// file it lists that is still in `contestant` and not yet in its
// generation goes there. Before the move ended nothing else was written, so
// such a file is one the run was moving.
bool FinishEarlierMove(int contestant, int old, const EarlierFiles& earlier, std::string& error);

}  // namespace grader::tool
