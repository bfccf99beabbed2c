// One test of a contestant's program in its box: a fresh scratch directory,
// the program started under every limit, watched until it ends or is ended,
// measured, and its answer taken out; nothing of the box is left after.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tool/records/run_time.h"
#include "tool/sandbox/sandbox.h"

namespace grader::tool {

// The tool's children that the boxes know of; any other child is a process
// left behind, killed at once.
class ChildRegistry {
 public:
  std::mutex& Lock() { return mutex_; }
  void AddLocked(pid_t pid) { pids_.push_back(pid); }
  void Remove(pid_t pid);
  std::vector<int> KnownLocked() const { return pids_; }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

struct BoxTest {
  std::string Task;                    // the task's name as written
  bool Stdio = false;                  // the input on standard input, the answer on standard output
  std::string Program;                 // the copy of the contestant's program
  std::string ProgramName;             // its name in the box
  std::string Input;                   // the copy of the test input
  std::vector<std::string> Arguments;  // given to the program
  // A tool of the machine started in the box instead of the program (its
  // absolute path there), with Program bound read-only as ProgramName for it
  // to read: a compiler and its source.
  std::string Tool;
  std::vector<std::string> ToolPaths;  // more of the machine it reads, bound read-only if present
  bool NoInput = false;                // no test input in the box
  std::string TakeName;     // the file taken out of the working directory, instead of the answer
  std::size_t Kept = 4096;  // bytes kept of standard output and of error
  double CpuKillSeconds = 0;
  double WallSeconds = 0;
  std::string Scratch;  // the slot's own directory, where the test's directory is made
  std::string CgroupName;
  unsigned Uid = 0;  // the slot's user
  int Cpu = -1;      // and processor
};

struct BoxResult {
  bool Started = false;
  std::string Trouble;  // why the box could not be set up or the program not started
  bool Interrupted = false;
  ProgramEnd End;
  double CpuSeconds = 0;                  // the program's, from its exec
  std::optional<double> BoxStartSeconds;  // the box's own before it, when the program started
  double WallSeconds = 0;
  std::optional<std::uint64_t> MemoryPeak;
  std::string Stdout;
  std::string Stderr;
  bool Answered = false;  // an answer was taken out
  std::string Answer;
  std::string Refused;  // why the answer was refused, when it was
};

BoxResult RunInBox(const Sandbox& sandbox, const BoxTest& test, ChildRegistry& children,
                   const std::atomic<int>& stop);

}  // namespace grader::tool
