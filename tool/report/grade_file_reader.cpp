#include "tool/report/grade_file_reader.h"

#include <fcntl.h>
#include <fmt/compile.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "files/text.h"

namespace grader::tool {
namespace {

constexpr int MaxTests = 20;  // the grade book's tables
constexpr int MaxRows = 5;
constexpr std::size_t ResultWidth = 3;
constexpr std::size_t LongestResult = 6;  // "-32768"
constexpr std::size_t GradeFileLimit = 1 << 16;

GradeFileRead Malformed(int line, std::string reason) {
  GradeFileRead read;
  read.Line = line;
  read.Reason = std::move(reason);
  return read;
}

// An integer as the grader writes one: an optional "-", then digits with no
// leading zero, within [low, high].
std::optional<std::int64_t> Number(std::string_view token, std::int64_t low, std::int64_t high) {
  std::string_view digits = token;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 11) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  if (negative && digits == "0") return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::int16_t> Result(std::string_view token) {
  const auto value = Number(token, std::numeric_limits<std::int16_t>::min(),
                            std::numeric_limits<std::int16_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

// The ends of the fields that can start at `at`: a number of fewer than three
// characters right-aligned in three, or a longer one written whole.
std::vector<std::pair<std::size_t, std::int16_t>> FieldsAt(std::string_view line, std::size_t at) {
  std::vector<std::pair<std::size_t, std::int16_t>> fields;
  if (line.size() - at >= ResultWidth) {
    const std::string_view field = line.substr(at, ResultWidth);
    const std::size_t spaces = std::min(field.find_first_not_of(' '), ResultWidth);
    if (spaces < ResultWidth) {
      if (const auto value = Result(field.substr(spaces))) fields.emplace_back(at + 3, *value);
    }
  }
  for (std::size_t length = ResultWidth + 1; length <= LongestResult; ++length) {
    if (line.size() - at < length) break;
    if (const auto value = Result(line.substr(at, length)))
      fields.emplace_back(at + length, *value);
  }
  return fields;
}

// Reads exactly `count` results from a results line. A line that fits no
// way, or more than one way, is malformed.
std::optional<std::vector<std::int16_t>> Results(std::string_view line, int count,
                                                 std::string& reason) {
  // The usual line: every field starts with a space, so each is three wide
  // and there is no other reading.
  const auto width = static_cast<std::size_t>(count) * ResultWidth;
  if (line.size() == width) {
    std::vector<std::int16_t> results;
    for (std::size_t at = 0; at < width && line[at] == ' '; at += ResultWidth) {
      const std::string_view field = line.substr(at, ResultWidth);
      const std::size_t digits = field.find_first_not_of(' ');
      if (digits == std::string_view::npos) break;
      const auto value = Result(field.substr(digits));
      if (!value) break;
      results.push_back(*value);
    }
    if (results.size() == static_cast<std::size_t>(count)) return results;
  }
  // ways[at][left]: how many readings (0, 1 or 2 for "more") the rest from `at` has
  std::vector<std::vector<std::pair<std::size_t, std::int16_t>>> fields(line.size() + 1);
  for (std::size_t at = 0; at < line.size(); ++at) fields[at] = FieldsAt(line, at);
  std::vector<std::vector<int>> ways(line.size() + 1, std::vector<int>(count + 1, 0));
  ways[line.size()][0] = 1;
  for (std::size_t at = line.size(); at-- > 0;) {
    for (int left = 1; left <= count; ++left) {
      int sum = 0;
      for (const auto& [end, value] : fields[at]) sum += ways[end][left - 1];
      ways[at][left] = std::min(sum, 2);
    }
  }
  if (ways[0][count] == 0) {
    reason = fmt::format("the results line does not hold {} results in fields of width 3", count);
    return std::nullopt;
  }
  if (ways[0][count] > 1) {
    reason = "the results line can be read in more than one way";
    return std::nullopt;
  }
  std::vector<std::int16_t> results;
  std::size_t at = 0;
  for (int left = count; left > 0; --left) {
    for (const auto& [end, value] : fields[at]) {
      if (ways[end][left - 1] == 1) {
        results.push_back(value);
        at = end;
        break;
      }
    }
  }
  return results;
}

std::optional<std::vector<std::int32_t>> Times(std::string_view line, std::string& reason) {
  std::vector<std::int32_t> times;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = line.find(' ', at);
    if (space == std::string_view::npos) {
      reason = "the times line does not end with a space";
      return std::nullopt;
    }
    const auto value = Number(line.substr(at, space - at), std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
    if (!value) {
      reason = fmt::format("time {} is not a number followed by one space", times.size() + 1);
      return std::nullopt;
    }
    times.push_back(static_cast<std::int32_t>(*value));
    at = space + 1;
  }
  return times;
}

std::string Plural(int count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

GradeFileRead ParseGradeFile(std::string_view bytes, std::optional<GradeShape> shape) {
  if (bytes.empty()) return Malformed(0, "the file is empty");
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      return Malformed(static_cast<int>(lines.size()) + 1, "the line does not end with CR LF");
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  const int lineCount = static_cast<int>(lines.size());

  std::string reason;
  const auto times = Times(lines.back(), reason);
  if (!times) return Malformed(lineCount, reason);
  const int tests = static_cast<int>(times->size());
  int rows = 0;
  if (shape) {
    const int wantTests = std::max(shape->Tests, 0);
    rows = std::max(shape->Rows, 0);
    if (tests != wantTests) {
      return Malformed(lineCount, fmt::format("the times line holds {}, the task has {}",
                                              Plural(tests, "time", "times"),
                                              Plural(wantTests, "test", "tests")));
    }
    const int want = rows + tests * rows + 1;
    if (lineCount != want) {
      return Malformed(
          0, fmt::format("the file has {}; {} and {} make {}", Plural(lineCount, "line", "lines"),
                         Plural(tests, "test", "tests"), Plural(rows, "score row", "score rows"),
                         want));
    }
  } else {
    if (tests > MaxTests) return Malformed(lineCount, fmt::format("more than {} times", MaxTests));
    if ((lineCount - 1) % (tests + 1) != 0) {
      return Malformed(
          0, fmt::format("the file has {}, which do not make whole sections for {}",
                         Plural(lineCount, "line", "lines"), Plural(tests, "test", "tests")));
    }
    rows = (lineCount - 1) / (tests + 1);
    if (rows > MaxRows) return Malformed(0, fmt::format("more than {} score rows", MaxRows));
  }

  GradeFileRead read;
  GradeFile& grades = read.Grades;
  grades.Tests = tests;
  grades.Rows = rows;
  grades.Times = *times;
  for (int row = 1; row <= rows; ++row) {
    auto results = Results(lines[row - 1], tests, reason);
    if (!results) return Malformed(row, reason);
    grades.Results.push_back(std::move(*results));
  }
  int line = rows;
  for (int test = 1; test <= tests; ++test) {
    std::vector<std::string> verdicts;
    for (int row = 1; row <= rows; ++row) {
      const std::string_view text = lines[line++];
      const std::string head = fmt::format(FMT_COMPILE("{:>2}.{} "), test, row);
      if (text.substr(0, head.size()) != head) {
        return Malformed(line, fmt::format("the verdict line of test {} and row {} does not begin "
                                           "with \"{}\"",
                                           test, row, head));
      }
      if (text.size() - head.size() > MessageCapacity) {
        return Malformed(line, fmt::format("a verdict of more than {} bytes", MessageCapacity));
      }
      verdicts.emplace_back(text.substr(head.size()));
    }
    grades.Verdicts.push_back(std::move(verdicts));
  }
  read.Ok = true;
  return read;
}

namespace {

// The bytes of the regular file open as `handle` when it holds at most
// `limit` of them and one read gives them all; nullopt for anything else.
std::optional<std::string> ReadOpenFile(int handle, std::size_t limit) {
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::uintmax_t>(status.st_size) > limit) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // One byte more than the file holds: a read of a regular file that gives
  // less than it was asked for has met the file's end.
  std::string bytes(size + 1, '\0');
  const ssize_t got = ::read(handle, bytes.data(), bytes.size());
  if (got < 0 || static_cast<std::size_t>(got) != size) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit,
                                         std::string& reason) {
  // The common file, regular and no symbolic link, takes one open, one fstat
  // and one read; any other file, and every failure, goes the way below,
  // which names what it is.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle >= 0) {
    std::optional<std::string> bytes = ReadOpenFile(handle, limit);
    ::close(handle);
    if (bytes) return bytes;
  }
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) {
    reason = NoSuchFile;
    return std::nullopt;
  }
  if (std::filesystem::is_symlink(status)) {
    reason = "a symbolic link";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    reason = "not a regular file";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > limit) {
    reason = error ? error.message() : fmt::format("larger than {} bytes", limit);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()) ||
      in.peek() != std::ifstream::traits_type::eof()) {
    reason = "cannot be read whole";
    return std::nullopt;
  }
  return bytes;
}

std::string SecondsText(std::int32_t ticks) {
  if (ticks < 0) return {};
  // ticks x 500 / 91 hundredths, to the nearest. No tick count lies halfway
  // between two (91 is odd): each is at least 1/182 of a hundredth away from
  // it, far beyond the error of ticks x 5.0 / 91.0 in a double, so this is
  // the text that "{:.2f}" makes of that double.
  const std::int64_t hundredths = (std::int64_t{ticks} * 1000 + 91) / 182;
  std::array<char, 24> text;
  char* end = std::to_chars(text.data(), text.data() + text.size(), hundredths / 100).ptr;
  const auto cents = static_cast<int>(hundredths % 100);
  *end++ = '.';
  *end++ = static_cast<char>('0' + cents / 10);
  *end++ = static_cast<char>('0' + cents % 10);
  return std::string(text.data(), end);
}

GradeFileRead ReadGradeFile(const std::filesystem::path& path, std::optional<GradeShape> shape) {
  std::string reason;
  const auto bytes = ReadSmallFile(path, GradeFileLimit, reason);
  if (!bytes) return Malformed(0, reason);
  return ParseGradeFile(*bytes, shape);
}

}  // namespace grader::tool
