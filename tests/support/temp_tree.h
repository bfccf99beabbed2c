// A temporary directory tree for one test, and running the built grader in it
// as a real process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace grader::testing {

// The path of the built grader.
std::filesystem::path GraderProgram();

// Joins lines, each followed by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// The 8 bytes of a time file: run time and status value, little-endian.
std::string TimeRecord(std::int32_t ticks, std::int32_t status = 0);

// True when `console` is exactly one stop line "Runtime error NNN at
// XXXX:XXXX." with CR LF for the stop `number`; a non-empty `group` must be
// the location's first group (the subsystem that stopped the run).
bool IsStopLine(std::string_view console, int number, std::string_view group = {});

// The names in `directory`.
std::set<std::string> Entries(const std::filesystem::path& directory);

struct RunResult {
  int ExitCode = -1;       // the exit code, or -1 when the process did not exit normally
  std::string Console;     // every byte written on standard output
  std::string Errors;      // every byte written on standard error
  bool TimedOut = false;   // killed for outliving its time limit (RunChild)
  int Signal = 0;          // the signal that ended the process (RunProgram)
  double CpuSeconds = 0;   // user and system time of the process and its waited-for children
  long PeakMemoryKiB = 0;  // the largest resident set of the process or such a child
};

// A fresh directory tree under the system's temporary directory, removed
// again by the destructor. It holds a data directory "data" and a contestant
// directory "work".
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Data() const { return root_ / "data"; }
  std::filesystem::path Work() const { return root_ / "work"; }

  // Writes `bytes` exactly into `path` (relative to the root), making its directories.
  std::filesystem::path Write(const std::filesystem::path& path, std::string_view bytes) const;
  // The bytes of `path` (relative to the root); empty when it does not exist.
  std::string Read(const std::filesystem::path& path) const;
  bool Exists(const std::filesystem::path& path) const;

  // Places the grader in the data directory as a symbolic link or a copy
  // named `name` (for instance "macska.exe") and returns its path.
  std::filesystem::path LinkGrader(const std::string& name) const;
  std::filesystem::path CopyGrader(const std::string& name) const;

  // Runs `program` with the working directory `workDir` (Work() by default),
  // `argumentZero` as its argv[0] (the program's path by default), standard
  // input closed and the given extra environment ("NAME=value").
  RunResult Run(const std::filesystem::path& program, const std::filesystem::path& workDir = {},
                const std::string& argumentZero = {},
                const std::vector<std::string>& environment = {}) const;

 private:
  std::filesystem::path root_;
};

}  // namespace grader::testing
