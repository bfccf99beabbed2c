// The expected output against the independent search: its first number
// (0 = no solution) must agree with the search, and a reference path on its
// first line must get the grader's verdict "correct".
#pragma once

#include <cstdint>

#include "tool/data/files.h"
#include "tool/data/findings.h"
#include "tool/data/search.h"
#include "tool/data/test_input.h"

namespace grader::tool {

enum class AnswerState : std::uint8_t {
  Unreadable,  // the grader stops on its first number
  FlagWrong,   // its first number disagrees with the search
  Agrees,      // the grader judges contestants against the truth
};

AnswerState CheckExpectedOutput(CheckReport& report, const DataFile& expected, int test,
                                const InputCheck& input, const SearchResult& search);

}  // namespace grader::tool
