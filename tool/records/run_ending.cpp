#include "tool/records/run_ending.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace grader::tool {
namespace {

// The runner keeps this much of standard output in the record.
constexpr std::size_t StdoutKept = 4096;
constexpr double Mebibyte = 1024.0 * 1024.0;
constexpr std::string_view LineEnd = "\\x0A";
// How the sandbox's own messages begin: bubblewrap's, and its launcher's,
// which execs the program in the box.
constexpr std::array<std::string_view, 2> SandboxPrefixes = {"bwrap: ", "box-start: "};
constexpr std::string_view NotStarted = "not started: ";

std::string Mebibytes(std::uint64_t bytes) {
  const double mib = static_cast<double>(bytes) / Mebibyte;
  if (mib == std::floor(mib)) return fmt::format("{:.0f} MiB", mib);
  return fmt::format("{:.2f} MiB", mib);
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The bytes a shown text stands for: each escape \xNN is one byte (a
// record made by hand may hold a backslash that begins none).
std::size_t ShownBytes(std::string_view shown) {
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < shown.size(); ++bytes) {
    const bool escape = shown.size() - at >= 4 && shown[at] == '\\' && shown[at + 1] == 'x' &&
                        IsHex(shown[at + 2]) && IsHex(shown[at + 3]);
    at += escape ? 4 : 1;
  }
  return bytes;
}

std::string FirstLine(std::string_view shown) {
  return std::string(shown.substr(0, shown.find(LineEnd)));
}

std::string ExitMeaning(int code) {
  switch (code) {
    case 126:
      return "found but not executable";
    case 127:
      return "a command or the #! line's interpreter not found";
    default:
      return {};
  }
}

}  // namespace

bool ExitedZero(const ExecutionTest& test) {
  return test.KilledBy.empty() && !test.Signal && test.ExitCode && *test.ExitCode == 0;
}

std::string RunEnding(const ExecutionTest& test, const ExecutionRecord& record) {
  if (test.KilledBy == "cpu") {
    return fmt::format("killed for CPU time (limit {:.2f} s, killed at {:.2f} s)",
                       record.TimeLimitSeconds, record.CpuKillSeconds);
  }
  if (test.KilledBy == "wall") {
    return fmt::format("killed for wall time (limit {:.2f} s)", record.WallLimitSeconds);
  }
  if (test.KilledBy == "memory") {
    return fmt::format("killed for memory (limit {})", Mebibytes(record.MemoryBytes));
  }
  if (test.KilledBy == "output") {
    return fmt::format("killed for output (limit {})", Mebibytes(record.OutputLimitBytes));
  }
  if (test.KilledBy == "processes") {
    return fmt::format("killed for processes (limit {})", record.Processes);
  }
  if (!test.KilledBy.empty()) return "killed for " + test.KilledBy;
  if (test.Signal) {
    const char* name = ::sigdescr_np(*test.Signal);
    if (name == nullptr) return fmt::format("crashed, signal {}", *test.Signal);
    return fmt::format("crashed, signal {} ({})", *test.Signal, name);
  }
  if (test.ExitCode) return fmt::format("exit {}", *test.ExitCode);
  return "not started";
}

std::string RunReason(const ExecutionTest& test, const ExecutionRecord& record,
                      ReasonDetail detail) {
  std::vector<std::string> reasons;
  if (record.ProgramKind == CrScriptKind) reasons.emplace_back("the #! line ends in CR LF");
  if (record.ProgramKind.rfind(NotStarted, 0) == 0) {
    reasons.push_back(record.ProgramKind.substr(NotStarted.size()));
  }
  // The sandbox's own message, when it could not set up the box or start
  // the program in it, comes first on the program's standard error.
  const bool sandbox =
      std::any_of(SandboxPrefixes.begin(), SandboxPrefixes.end(),
                  [&](std::string_view prefix) { return test.Stderr.rfind(prefix, 0) == 0; });
  if (sandbox) {
    reasons.push_back("the sandbox said \"" + FirstLine(test.Stderr) + "\"");
  } else if (!test.Stderr.empty() && !test.ExitCode && !test.Signal && test.KilledBy.empty()) {
    // A program that was not started has the runner's words for why there.
    reasons.push_back(FirstLine(test.Stderr));
  }
  if (test.ExitCode && !test.Signal && test.KilledBy.empty()) {
    std::string meaning = ExitMeaning(*test.ExitCode);
    if (!meaning.empty()) reasons.push_back(std::move(meaning));
  }
  // Not for a program ended for its output: that is all it wrote.
  if (record.Io == "files" && test.Output == "absent" && !test.Stdout.empty() &&
      test.KilledBy != "output") {
    const std::size_t bytes = ShownBytes(test.Stdout);
    const std::string count = detail == ReasonDetail::Grouped ? std::string()
                              : bytes >= StdoutKept
                                  ? fmt::format(" {} bytes or more", StdoutKept)
                                  : fmt::format(" {} byte{}", bytes, bytes == 1 ? "" : "s");
    reasons.push_back(fmt::format("wrote{} to standard output and no {}.ki: an --io stdio program?",
                                  count, record.Task));
  }
  if (test.Output.rfind("refused: ", 0) == 0) {
    reasons.push_back("its answer " + test.Output);
  }
  std::string joined;
  for (const std::string& reason : reasons) joined += (joined.empty() ? "" : "; ") + reason;
  return joined;
}

}  // namespace grader::tool
