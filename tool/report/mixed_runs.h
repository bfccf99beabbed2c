// Run times decide verdicts, so the runs of one task are comparable only
// when they were made by the same build of gradkit with the same grader, on
// the same CPU model and kernel, under the same limits. This tells of the
// runs of a task that are not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/records/provenance.h"

namespace grader::tool {

struct MixedRuns {
  std::string Note;                   // for the page and standard error; empty when all runs agree
  std::vector<std::string> Problems;  // [i]: what sets run i apart from most, or empty
};

// `origins[i]`: the provenance of the i-th contestant's execution record of
// `task`, nullopt when there is none.
MixedRuns CheckMixedRuns(const std::string& task,
                         const std::vector<std::optional<Provenance>>& origins);

}  // namespace grader::tool
