/*
 * Turns a test's ticks and status into the bytes of a record, reads such bytes back from disk, and
 * uses the status to tell why a time is 999 ticks. RunnerFailures builds the record's path from
 * the task and the test's id character, then ReadTimeRecord opens it and decodes the two numbers.
 * Nothing is kept between calls.
 */
#include "tool/records/time_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "grading/test_preparation.h"
#include "tool/contest/contest_layout.h"

namespace grader::tool {
namespace {

// The time the grader records for a test whose runner failed.
constexpr std::int32_t FailedRunTicks = 999;

}  // namespace

// Ticks come first, then status, both as four bytes with the lowest first: 999 is 0x3e7 and gives
// e7 03 00 00, while a status of -1 gives ff ff ff ff.
std::string TimeRecordBytes(std::int32_t ticks, std::int32_t status) {
  std::string bytes;
  for (const std::int32_t value : {ticks, status}) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xff);
  }
  return bytes;
}

std::optional<TimeRecord> ReadTimeRecord(const std::filesystem::path& path) {
  // The contestant's directory: never follow a link, never wait on a FIFO.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  struct stat info {};
  std::array<unsigned char, 2 * TimeRecordSize> bytes{};
  std::size_t got = 0;
  if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) {
    // One read may give fewer bytes than asked, so reading goes on until the array is full, the
    // file ends or a read fails.
    while (got < bytes.size()) {
      const ssize_t n = ::read(handle, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(handle);
  if (got < bytes.size()) return std::nullopt;
  std::array<unsigned char, TimeRecordSize> ticks{};
  std::array<unsigned char, TimeRecordSize> status{};
  std::copy_n(bytes.begin(), TimeRecordSize, ticks.begin());
  std::copy_n(bytes.begin() + TimeRecordSize, TimeRecordSize, status.begin());
  return TimeRecord{TimeRecordValue(ticks), TimeRecordValue(status)};
}

std::vector<bool> RunnerFailures(const std::filesystem::path& directory, std::string_view task,
                                 const std::vector<std::int32_t>& times, bool& unknown) {
  std::vector<bool> failed(times.size(), false);
  unknown = false;
  for (std::size_t t = 0; t < times.size() && t < TestIdChars.size(); ++t) {
    if (times[t] != FailedRunTicks) continue;
    std::string name(task);
    name += ".st";
    name += TestIdChars[t];
    const auto record = ReadTimeRecord(ContestantFilePath(directory, name));
    if (!record) {
      // One unreadable record sets this for the whole call; the test's own entry stays false.
      unknown = true;
    } else {
      failed[t] = record->Status < 0;
    }
  }
  return failed;
}

std::vector<bool> RunnerFailures(const std::filesystem::path& directory, std::string_view task,
                                 const std::vector<std::int32_t>& times) {
  bool unknown = false;
  return RunnerFailures(directory, task, times, unknown);
}

}  // namespace grader::tool
