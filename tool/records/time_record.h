// The runner's run-time record of a test, <task>.st<id> in the contestant's
// directory: written by gradkit run, and read back to tell what the grader's
// 999 ticks stand for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

struct TimeRecord {
  std::int32_t Ticks = 0;
  std::int32_t Status = 0;  // negative: the runner failed
};

// What is said instead of seconds where the runner failed.
constexpr std::string_view NoTimeRecorded = "no time recorded (the runner failed)";

// The record at `path`: only a regular file that is not a symbolic link, of
// 8 bytes or more; nullopt otherwise.
std::optional<TimeRecord> ReadTimeRecord(const std::filesystem::path& path);

// The bytes of a record of `ticks` and `status`, as the grader reads them.
std::string TimeRecordBytes(std::int32_t ticks, std::int32_t status);

// For each test of a grade file of `task` in `directory`, whose times are
// `times`: true where the grader recorded 999 ticks because the record's
// status is negative; a record that is missing, unreadable or not negative
// leaves the time as it is.
std::vector<bool> RunnerFailures(const std::filesystem::path& directory, std::string_view task,
                                 const std::vector<std::int32_t>& times);

// The same, with a false where the record cannot be read at all, in
// `unknown` (999 ticks whose meaning is not known).
std::vector<bool> RunnerFailures(const std::filesystem::path& directory, std::string_view task,
                                 const std::vector<std::int32_t>& times, bool& unknown);

}  // namespace grader::tool
