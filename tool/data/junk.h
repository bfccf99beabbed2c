// The junk set: hostile contestant outputs run through the grader's own
// checking of one test. None may stop the run, each must get exactly one
// verdict, and none may be judged correct unless the search accepts it.
#pragma once

#include <filesystem>

#include "tool/data/files.h"
#include "tool/data/findings.h"
#include "tool/data/search.h"
#include "tool/data/test_input.h"

namespace grader::tool {

// Runs the junk set on test `test`, writing the outputs in `scratchDir` (never
// in the data directory). With `flagAgrees` false the expected output's
// first number is already known to be wrong, and a correct verdict is not
// held against the search.
void CheckJunk(CheckReport& report, const DataFile& input, const DataFile& expected, int test,
               const InputCheck& check, const SearchResult& search, bool flagAgrees,
               const std::filesystem::path& scratchDir);

}  // namespace grader::tool
