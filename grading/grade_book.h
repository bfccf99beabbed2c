// The grade book: the one record of the run, in which every step finds the
// task's figures and leaves its findings.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/checked.h"
#include "files/record_file.h"
#include "files/stored_real.h"
#include "files/text.h"
#include "files/text_file.h"

namespace grader {

constexpr std::int64_t MaxRows = 5;
constexpr std::int64_t MaxTests = 20;

template <typename Cell>
using BookTable = CheckedTable<Cell, MaxRows, MaxTests>;  // [row][test], both from 1

struct GradeBook {
  TextReader TestInput;
  TextReader ExpectedOutput;
  TextReader ContestantOutput;
  std::int16_t CurrentTest = 0;  // 0 before the first test
  Text TestId;
  Text TaskName;
  Text TestInputName;
  Text ExpectedOutputName;
  Text ContestantOutputName;
  Text TimeFileName;
  Text DataDir;  // ends with "\" unless empty
  StoredReal TimeLimit;
  std::int16_t RowCount = 0;
  std::int16_t TestCount = 0;
  BookTable<std::int16_t> PointTable;
  BookTable<std::int16_t> ResultTable;
  BookTable<MessageText> MessageTable;
  CheckedList<std::int32_t, MaxTests> TestTimes;  // timer ticks; -1 where none was recorded
  RecordFile TimeFile;
};

// The grade book of the run, zero-filled before the first step.
GradeBook& Book();

// Stores the first 80 bytes of `text` as the message of `row` for the
// current test. A current test outside 1..20 or a row outside 1..5 ends the
// run with stop 201 and stores nothing.
void SetTestMessage(std::int16_t row, std::string_view text);

// Stores `value` as the result of `row` for the current test; checked as
// SetTestMessage.
void SetTestResult(std::int16_t row, std::int16_t value);

// Gives back every handle of the grade book and zero-fills it again, for
// test and fuzz harnesses that run the grader more than once in a process.
void ResetGradeBook();

}  // namespace grader
