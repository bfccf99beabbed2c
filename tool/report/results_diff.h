// gradkit diff: what changed between two results.json files of a contest.
#pragma once

#include <filesystem>
#include <ostream>

namespace grader::tool {

// Writes one line per change: every contestant, task, test and row whose
// result or verdict changed, every score, total and rank change, and the
// contestants and tasks found in one file only. Returns 0 when nothing
// changed, 1 otherwise, 3 when a file is not a results file.
int DiffResults(const std::filesystem::path& oldFile, const std::filesystem::path& newFile,
                std::ostream& out, std::ostream& err);

// The same for the report before the latest one, OUT/previous/results.json,
// and the latest, OUT/report/results.json; 3 when either is not there.
int DiffReports(const std::filesystem::path& outDir, std::ostream& out, std::ostream& err);

}  // namespace grader::tool
