// Per-test preparation: the test's id, its file names, its run time, and
// opening its files for the task checker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/stored_real.h"

namespace grader {

// Element i is the id of test i: "1" to "9", then "a" to "k".
constexpr std::string_view TestIdChars = "123456789abcdefghijk";

// The verdicts of a test that cannot be checked.
constexpr std::string_view TimeFileMissingVerdict = "TEST ERROR: Time file not found";
constexpr std::string_view TimeLimitVerdict = "HIBA: Id\xF5limit t\xFAll\xE9p\xE9s";
constexpr std::string_view NoOutputVerdict = "HIBA: Nincs output \xE1llom\xE1ny";
constexpr std::string_view TestInputMissingVerdict = "TEST ERROR: Test input not found";
constexpr std::string_view TestOutputMissingVerdict = "TEST ERROR: Test output not found";

// A run-time record is two values of TimeRecordSize bytes, least
// significant first: the run time in ticks, then the runner's status.
constexpr std::size_t TimeRecordSize = 4;
std::int32_t TimeRecordValue(const std::array<unsigned char, TimeRecordSize>& bytes);

// True when a recorded run time of `ticks` passes the time limit: its seconds,
// ticks x 5 / 91 in double and not rounded further, at most the limit
// (equality passes).
bool WithinTimeLimit(std::int64_t ticks, const StoredReal& limit);

// Closes the previous test's files, moves on to the next test, checks its
// run time against the limit and opens its files. True when the task
// checker may judge it; otherwise its verdict is already stored.
bool PrepareTest();

// Closes the four per-test files, dropping every status.
void CloseTestFiles();

}  // namespace grader
