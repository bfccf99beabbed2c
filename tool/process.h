// The tool's one place for processes and the terminal: starting the graders,
// bounding their time, collecting their console, and asking whether standard
// error is a terminal. Everything else of the tool works on paths and bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace grader::tool {

struct ProcessJob {
  std::string Program;              // started by this path, which is also its argv[0]
  std::filesystem::path Directory;  // the working directory; a symbolic link is refused
};

struct ProcessOutcome {
  bool Started = false;
  std::string StartError;  // why it could not be started
  bool TimedOut = false;   // killed when its time was up
  int Signal = 0;          // the signal that ended it, 0 when it exited
  int ExitCode = -1;       // its exit code when it exited
  std::string Output;      // standard output and standard error, up to a limit
  bool OutputCut = false;  // more was written than is kept
};

// Runs every job with standard input empty and no arguments, at most
// `parallel` at a time, in the order given; each gets `timeoutSeconds`, then
// it is killed with its process group. `finished` is called as each one
// ends, `tick` about once a second while any runs. No shell is involved.
void RunProcesses(const std::vector<ProcessJob>& jobs, int parallel, double timeoutSeconds,
                  const std::function<void(std::size_t, ProcessOutcome&&)>& finished,
                  const std::function<void()>& tick);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// The width of the terminal on standard error, or 80.
int TerminalColumns();

}  // namespace grader::tool
