// The task's identity and its entry in the contest description file.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/stored_real.h"
#include "files/text.h"
#include "files/text_file.h"
#include "grading/grade_book.h"

namespace grader {

constexpr std::string_view ContestFileName = "verseny.dat";

// The verdict of test 1 when the contestant's program is missing.
constexpr std::string_view NoProgramMessage = "HIBA: nincs EXE \xE1llom\xE1ny!";

// One task entry of the contest file, as read.
struct ContestEntry {
  Text Name;  // the name line, whole
  StoredReal TimeLimit;
  std::int16_t TestCount = 0;
  std::int16_t RowCount = 0;
  BookTable<std::int16_t> Points;  // rows 1..RowCount, tests 1..TestCount
};

// Reads the entry count K from the first line, in checked mode.
std::int16_t ReadEntryCount(TextReader& contest);

// Reads one entry line by line in checked mode, with every range check of
// the grade book's tables: a bad number, a value outside 16 bits, a point for
// test 21 or row 6, or a time limit too large ends the run with its stop.
void ReadContestEntry(TextReader& contest, ContestEntry& entry);

// Takes the data directory and the task name from the program's own path,
// reads the task's entry from "verseny.dat" in the data directory into the
// grade book, and checks that the contestant's program exists. Ends the run
// itself with exit code 1 when the contest file cannot be opened, and
// through FinishGrading when the contestant's program is missing.
void LoadContestFile();

}  // namespace grader
