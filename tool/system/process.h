// The tool's one place for processes and the terminal: starting programs,
// bounding their time, collecting their console, making sure that nothing
// they start outlives them, and asking whether standard error is a terminal.
// Everything else of the tool works on paths and bytes.
//
// Every process is started without a shell, in a process group of its own,
// with descriptors 0, 1 and 2 only, and the signals the tool handles back at
// their defaults. Whenever it ends (exit, signal, time up, or the tool being
// stopped) its whole process group is killed before it is reaped, and the
// tool is a child subreaper: a process that leaves its group (setsid) and is
// orphaned comes to the tool and is killed at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace grader::tool {

// Where one of descriptors 0, 1 and 2 of a started process leads.
struct ProcessStream {
  enum class Kind {
    Null,          // /dev/null
    Capture,       // a pipe that the tool reads into the outcome (1 and 2 only)
    SameAsOutput,  // descriptor 2 only: wherever descriptor 1 leads
    ReadFile,      // descriptor 0: the file at Path, opened for reading
    WriteFile,     // descriptor 1 or 2: the file at Path, created or emptied
    Descriptor,    // an open descriptor of the caller's, which it keeps
  };
  Kind Type = Kind::Null;
  std::filesystem::path Path;  // ReadFile and WriteFile; opened without following a last link
  int Handle = -1;             // Descriptor
};

// A soft and hard limit set in the child before the program starts.
struct ResourceLimit {
  int Resource = 0;  // RLIMIT_*
  std::uint64_t Soft = 0;
  std::uint64_t Hard = 0;
};

struct ProcessLaunch {
  std::vector<std::string> Argv;    // Argv[0] is the program's path, never searched on PATH
  std::filesystem::path Directory;  // the working directory; a symbolic link is refused
  std::optional<std::vector<std::string>> Environment;  // "NAME=value"; the tool's own when unset
  ProcessStream Input;                                  // descriptor 0
  ProcessStream Output{ProcessStream::Kind::Capture, {}, -1};       // descriptor 1
  ProcessStream Errors{ProcessStream::Kind::SameAsOutput, {}, -1};  // descriptor 2
  // Wall-clock seconds before the group is killed: 0 or infinity for none; a
  // negative number or NaN is no time at all.
  double TimeoutSeconds = 0;
  std::size_t CaptureLimit = 1 << 16;  // bytes kept of each captured stream
  std::vector<ResourceLimit> Limits;
  // For a sandbox: cgroup files the child writes itself into first, the user
  // it then becomes (as its group too, with no other groups), the processor
  // it is bound to, and descriptors of the caller's passed on as 3, 4, ...
  std::vector<std::string> JoinFiles;
  std::optional<unsigned> User;
  int Cpu = -1;
  std::vector<int> Passed;
};

struct ProcessOutcome {
  bool Started = false;
  std::string StartError;  // why it could not be started
  bool TimedOut = false;   // killed when its time was up
  int Signal = 0;          // the signal that ended it, 0 when it exited
  int ExitCode = -1;       // its exit code when it exited
  std::string Output;      // what it wrote on a captured descriptor 1 (and 2 with it)
  bool OutputCut = false;  // more was written than is kept
  std::string Errors;      // what it wrote on a captured descriptor 2 of its own
  bool ErrorsCut = false;
  double WallSeconds = 0;  // from its start to its end
  double CpuSeconds = 0;   // user and system time of it and the children it waited for
  std::int64_t MaxResidentKib = 0;
};

// A started process whose end is still to be collected.
struct StartedProcess {
  pid_t Pid = -1;                     // also its process group
  int Output = -1;                    // the read end of a captured descriptor 1, or -1
  int Errors = -1;                    // the read end of a captured descriptor 2, or -1
  std::int64_t StartNanoseconds = 0;  // on the steady clock
};

// Starts `launch`. Returns 0, or the error number with `error` set
// ("working directory: ...", "pipe: Too many open files", the exec's error)
// when it cannot be started; then nothing is left running or open. The
// caller collects its end (RunProcesses does all of this).
int StartProcess(const ProcessLaunch& launch, StartedProcess& process, std::string& error);

// Collects the end of a started process into `outcome` (exit code or
// signal, times, peak memory): its group is killed, then it is reaped.
// False while it runs, unless `wait`, which waits for its end. Its captured
// streams stay with the caller.
bool CollectProcess(const StartedProcess& process, bool wait, ProcessOutcome& outcome);

// Kills the process group of a started process (the group outlives its
// leader until the leader is reaped, so this is safe until then).
void KillProcessGroup(const StartedProcess& process);

// The processor time (user and system) so far of the process `root`, of
// every live process below it and of the children they have reaped, from
// /proc; 0 when it is gone.
double ProcessTreeCpuSeconds(pid_t root);

// Makes the tool a child subreaper (once; later calls do nothing).
void BecomeChildSubreaper();

// Kills and reaps every child of the tool that is not one of `keep`: the
// processes that came to it as orphans. Returns how many there were.
std::size_t KillStrays(const std::vector<pid_t>& keep);

// Runs every launch, at most `parallel` at a time and never more than the
// descriptors left allow (a run waits for a slot instead), in the order
// given; the tool is made a child subreaper first. `finished` is called as
// each one ends, `tick` about once a second while any runs. A SIGINT,
// SIGTERM or SIGHUP meanwhile kills every run and its group, and then the
// tool ends by that signal. One call at a time in a tool: children that are
// not its own runs count as strays.
void RunProcesses(const std::vector<ProcessLaunch>& launches, int parallel,
                  const std::function<void(std::size_t, ProcessOutcome&&)>& finished,
                  const std::function<void()>& tick);

// Runs one launch to its end.
ProcessOutcome RunProcess(const ProcessLaunch& launch);

// How many runs at once the descriptors left allow, each run keeping
// `perRun` of them, with room kept for the tool's own files. At least 1.
int DescriptorSlots(int perRun);

// Work that must not stop halfway (writing and swapping in the report):
// from HoldEndingSignals on, a SIGINT, SIGTERM or SIGHUP is noted instead of
// ending the tool; HeldEndingSignal tells which one came (0 for none), so
// the work can give up cleanly; ReleaseEndingSignals puts the signals back,
// and a noted one then ends the tool as it would have. Not around
// RunProcesses, which handles them itself.
void HoldEndingSignals();
int HeldEndingSignal();
void ReleaseEndingSignals();

// Starts `work` on a thread that never takes the signals the tool handles
// (a child's end, an interrupt), so that their handlers run on the thread
// that runs the processes, never on one of the tool's helpers.
std::thread HelperThread(std::function<void()> work);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// The width of the terminal on standard error, or 80.
int TerminalColumns();

}  // namespace grader::tool
