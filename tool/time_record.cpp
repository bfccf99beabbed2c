/*
 * Tells, for a test whose recorded time is 999, whether its runner really failed, by the record
 * the run left in the contestant's directory. RunnerFailures picks the tests and builds each file
 * name, ReadTimeRecord reads the file and LittleEndian decodes its two numbers. A record that
 * cannot be read leaves the test as not failed and raises the caller's unknown flag.
 */
#include "tool/time_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "grading/test_preparation.h"
#include "tool/contest_layout.h"

namespace grader::tool {
namespace {

// The time the grader records for a test whose runner failed.
constexpr std::int32_t FailedRunTicks = 999;

std::int32_t LittleEndian(const unsigned char* bytes) {
  // The lowest byte comes first whatever the machine's own order: E7 03 00 00 gives 0x3E7, which
  // is 999, and four FF bytes give -1.
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  std::int32_t signedValue = 0;
  std::memcpy(&signedValue, &value, sizeof signedValue);
  return signedValue;
}

}  // namespace

std::optional<TimeRecord> ReadTimeRecord(const std::filesystem::path& path) {
  // The contestant's directory: never follow a link, never wait on a FIFO.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  struct stat info {};
  std::array<unsigned char, 8> bytes{};
  std::size_t got = 0;
  if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) {
    while (got < bytes.size()) {
      const ssize_t n = ::read(handle, bytes.data() + got, bytes.size() - got);
      // End of file and a read error both stop here; fewer than 8 bytes then give nullopt, while
      // bytes past the eighth are never looked at.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(handle);
  if (got < bytes.size()) return std::nullopt;
  return TimeRecord{LittleEndian(bytes.data()), LittleEndian(bytes.data() + 4)};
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
