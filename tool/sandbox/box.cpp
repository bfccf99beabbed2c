#include "tool/sandbox/box.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "files/text.h"
#include "tool/sandbox/box_ending.h"
#include "tool/sandbox/box_scratch.h"
#include "tool/sandbox/box_start.h"
#include "tool/sandbox/cgroup.h"
#include "tool/system/directory_files.h"
#include "tool/system/held_process.h"
#include "tool/system/process.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PollMilliseconds = 10;
constexpr int BoxProcesses = 2;  // bubblewrap's own two besides the program's
constexpr std::uint64_t OpenFiles = 64;
constexpr std::uint64_t DrainBytes = 1 << 20;  // read between two looks at the limits

// A pipe's read end drained into the first bytes kept and a count of all.
struct Stream {
  int Handle = -1;
  std::string Kept;
  std::uint64_t Bytes = 0;
  std::size_t Limit = 0;  // of the bytes kept
};

// Reads what is there, but no more than `most` bytes, so that a writer as
// fast as the tool's reads never keeps it from its limits.
void Drain(Stream& stream, std::uint64_t most) {
  std::array<char, 1 << 14> buffer{};
  for (const std::uint64_t from = stream.Bytes; stream.Handle >= 0 && stream.Bytes - from < most;) {
    const ssize_t got = ::read(stream.Handle, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      ::close(stream.Handle);
      stream.Handle = -1;
      return;
    }
    const auto count = static_cast<std::size_t>(got);
    stream.Bytes += count;
    if (stream.Kept.size() < stream.Limit) {
      stream.Kept.append(buffer.data(), std::min(count, stream.Limit - stream.Kept.size()));
    }
  }
}

bool OpenPipe(Stream& stream, int& writeEnd) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return false;
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  stream.Handle = ends[0];
  writeEnd = ends[1];
  return true;
}

// The box's child pid, from the information bubblewrap writes once its
// namespaces are made; a number not yet followed by anything else may be
// cut short, and is not taken until its end has come.
int ChildPid(const std::string& info) {
  const std::string key = "\"child-pid\":";
  const std::size_t at = info.find(key);
  if (at == std::string::npos) return -1;
  const std::size_t digits = info.find_first_of("0123456789", at + key.size());
  if (digits == std::string::npos) return -1;
  const std::size_t end = info.find_first_not_of("0123456789", digits);
  if (end == std::string::npos) return -1;
  return std::atoi(info.c_str() + digits);
}

std::vector<ResourceLimit> Limits(const Sandbox& sandbox, const BoxTest& test) {
  const SandboxOptions& options = sandbox.Options;
  // A backstop of whole seconds for each process; the box's own count ends
  // the program first.
  const auto cpu = static_cast<std::uint64_t>(std::ceil(test.CpuKillSeconds)) + 1;
  std::vector<ResourceLimit> limits = {
      {RLIMIT_CPU, cpu, cpu + 1},
      {RLIMIT_FSIZE, options.OutputBytes, options.OutputBytes},
      {RLIMIT_NOFILE, OpenFiles, OpenFiles},
      {RLIMIT_CORE, 0, 0},
  };
  if (sandbox.Cgroups.Kind == CgroupKind::None) {
    limits.push_back({RLIMIT_AS, options.MemoryBytes, options.MemoryBytes});
  }
  // The process limit counts a user's processes: only a slot's own user
  // has no others.
  if (sandbox.Root && !sandbox.Options.NoSandbox) {
    // One above the cgroup's limit, which counts the same processes and
    // tells when it refused one.
    const int extra = sandbox.Cgroups.Kind == CgroupKind::None ? 0 : 1;
    const auto processes = static_cast<std::uint64_t>(options.Processes + BoxProcesses + extra);
    limits.push_back({RLIMIT_NPROC, processes, processes});
  }
  return limits;
}

// The test's scratch directory: a size-bounded tmpfs where root may mount
// one, holding the box's working directory and /tmp, owned by the slot.
bool MakeScratch(const Sandbox& sandbox, const BoxTest& test, const std::string& root,
                 std::string& error) {
  if (::mkdir(root.c_str(), 0711) != 0) {
    error = "scratch directory: " + std::string(std::strerror(errno));
    return false;
  }
  if (sandbox.BoundedScratch) {
    const std::string options = "size=" + std::to_string(sandbox.Options.SpaceBytes) + ",mode=0711";
    if (::mount("gradkit", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error = "scratch file system: " + std::string(std::strerror(errno));
      return false;
    }
  }
  for (const char* part : {"/work", "/tmp"}) {
    const std::string directory = root + part;
    if (::mkdir(directory.c_str(), 0700) != 0) {
      error = "scratch directory: " + std::string(std::strerror(errno));
      return false;
    }
    if (sandbox.Root && !sandbox.Options.NoSandbox &&
        ::chown(directory.c_str(), test.Uid, test.Uid) != 0) {
      error = "scratch directory: " + std::string(std::strerror(errno));
      return false;
    }
  }
  return true;
}

void RemoveScratch(const Sandbox& sandbox, const std::string& root) {
  if (sandbox.BoundedScratch) ::umount2(root.c_str(), MNT_DETACH);
  std::error_code error;
  fs::remove_all(root, error);
}

bool CopyFile(const std::string& from, const std::string& to, unsigned mode) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  return !error && ::chmod(to.c_str(), mode) == 0;
}

// The answer the program left in its working directory under the task's
// output name in any case of a-z.
void TakeAnswer(const Sandbox& sandbox, const BoxTest& test, int work, int stdoutFile,
                BoxResult& result) {
  int handle = -1;
  if (test.Stdio) {
    handle = ::dup(stdoutFile);
  } else if (!test.TakeName.empty()) {
    handle = ::openat(work, test.TakeName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
      if (errno != ENOENT) {
        result.Refused = errno == ELOOP ? "a symbolic link" : std::string(std::strerror(errno));
      }
      return;
    }
  } else {
    const Text wanted = UpperCase(Text(test.Task + ".ki"));
    std::vector<std::string> found;
    for (const std::string& name : NamesAt(work)) {
      if (UpperCase(Text(name)) == wanted && name.size() == wanted.View().size()) {
        found.push_back(name);
      }
    }
    if (found.empty()) return;
    if (found.size() > 1) {
      std::sort(found.begin(), found.end());
      result.Refused = "several case variants of " + test.Task + ".ki";
      return;
    }
    handle = ::openat(work, found[0].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
      result.Refused = errno == ELOOP ? "a symbolic link" : std::string(std::strerror(errno));
      return;
    }
  }
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    result.Refused = "not a regular file";
  } else if (status.st_nlink != 1) {
    result.Refused = "more than one link";
  } else if (static_cast<std::uint64_t>(status.st_size) > sandbox.Options.OutputBytes) {
    result.Refused = "over the output limit";
  } else if (std::optional<std::string> answer = ReadHoledFile(handle, sandbox.Options.OutputBytes);
             !answer) {
    result.Refused = "cannot be read";
  } else {
    result.Answered = true;
    result.Answer = std::move(*answer);
  }
  ::close(handle);
}

// The box's working directory after the program: the host's scratch
// directory, or the box's own tmpfs reached through its held namespaces.
int OpenWork(const Sandbox& sandbox, const BoxLayout& layout, const HeldNamespaces& held,
             ChildRegistry& children) {
  if (!sandbox.InnerScratch) {
    return ::open(layout.Work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  const auto fork = [&children]() -> pid_t {
    const std::lock_guard<std::mutex> lock(children.Lock());
    const pid_t pid = ::fork();
    if (pid > 0) children.AddLocked(pid);
    return pid;
  };
  pid_t helper = -1;
  const int work = OpenInnerWork(held, fork, helper);
  if (helper > 0) children.Remove(helper);
  return work;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The program let go once the tool holds what it needs of the box: with the
// inner scratch its namespaces, so that its tmpfs outlives the program.
void LetProgramStart(const Sandbox& sandbox, pid_t boxChild, HeldNamespaces& held, int& block) {
  if (block < 0) return;
  if (sandbox.InnerScratch) HoldNamespaces(boxChild, held);
  const char go = 1;
  [[maybe_unused]] const auto written = ::write(block, &go, 1);
  ::close(block);
  block = -1;
}

}  // namespace

void ChildRegistry::Remove(pid_t pid) {
  const std::lock_guard<std::mutex> lock(mutex_);
  pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
}

BoxResult RunInBox(const Sandbox& sandbox, const BoxTest& test, ChildRegistry& children,
                   const std::atomic<int>& stop) {
  BoxResult result;
  const std::string root = test.Scratch + "/test";
  const bool boxed = sandbox.Boxed;
  std::string inputName = test.Task + ".be";
  for (char& c : inputName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string upperInput = std::string(UpperCase(Text(test.Task)).View()) + ".BE";
  if (!MakeScratch(sandbox, test, root, result.Trouble)) {
    RemoveScratch(sandbox, root);
    return result;
  }
  // The launcher's copy lies beside the test's directory, outside the
  // space the program may fill.
  BoxLayout layout{root + "/work", root + "/tmp",
                   test.Program,   test.ProgramName,
                   test.Input,     {},
                   test.Arguments, test.Scratch + "/box-start",
                   test.Tool,      test.ToolPaths};
  ::unlink(layout.Launcher.c_str());
  if (!PlaceLauncher(sandbox.Launcher, layout.Launcher)) {
    result.Trouble = "the box's launcher cannot be copied into the scratch directory";
    RemoveScratch(sandbox, root);
    return result;
  }
  if (!test.Stdio && !test.NoInput) layout.InputNames = {inputName, upperInput};
  if (!boxed) {
    // Without the box the program finds copies in its working directory.
    bool copied = CopyFile(test.Program, layout.Work + "/" + test.ProgramName, 0555);
    for (const std::string& name : layout.InputNames) {
      copied = copied && CopyFile(test.Input, layout.Work + "/" + name, 0444);
    }
    if (!copied) {
      result.Trouble = "the program and the input cannot be copied into the scratch directory";
      RemoveScratch(sandbox, root);
      return result;
    }
  }

  TestCgroup group;
  if (!CreateTestCgroup(sandbox.Cgroups, test.CgroupName, sandbox.Options.MemoryBytes,
                        sandbox.Options.Processes + (boxed ? BoxProcesses : 0), test.Cpu, group,
                        result.Trouble)) {
    RemoveCgroup(group);
    RemoveScratch(sandbox, root);
    return result;
  }

  Stream out, err, info;
  out.Limit = err.Limit = test.Kept;
  info.Limit = 4096;
  LauncherReport report;
  int outWrite = -1, errWrite = -1, infoWrite = -1;
  int stdoutFile = -1;
  const int input = ::open(test.Stdio ? test.Input.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
  if (test.Stdio) {
    stdoutFile = ::open((root + "/stdout").c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  const bool piped = OpenPipe(err, errWrite) && (test.Stdio || OpenPipe(out, outWrite)) &&
                     (!boxed || OpenPipe(info, infoWrite)) && OpenLauncherReport(report);
  const int filter = boxed ? OpenFilter(sandbox.FilterProgram) : -1;
  std::array<int, 2> block{-1, -1};  // the program waits for a byte on it
  const bool blocked = !boxed || ::pipe2(block.data(), O_CLOEXEC) == 0;
  if (!piped || !blocked || input < 0 || (test.Stdio && stdoutFile < 0) || (boxed && filter < 0)) {
    result.Trouble = "the box's descriptors cannot be made";
  }

  ProcessLaunch launch;
  launch.Argv = BoxCommand(sandbox, layout);
  launch.Environment = BoxEnvironment();
  launch.Directory = boxed ? "/" : layout.Work;
  launch.Input = {ProcessStream::Kind::Descriptor, {}, input};
  launch.Output = {ProcessStream::Kind::Descriptor, {}, test.Stdio ? stdoutFile : outWrite};
  launch.Errors = {ProcessStream::Kind::Descriptor, {}, errWrite};
  launch.Passed = boxed ? std::vector<int>{infoWrite, report.LauncherEnd, filter, block[0]}
                        : std::vector<int>{report.LauncherEnd};
  launch.Limits = Limits(sandbox, test);
  launch.JoinFiles = group.JoinFiles;
  if (sandbox.Root && !sandbox.Options.NoSandbox) launch.User = test.Uid;
  launch.Cpu = test.Cpu;

  StartedProcess process;
  const auto began = Clock::now();
  if (result.Trouble.empty()) {
    const std::lock_guard<std::mutex> lock(children.Lock());
    if (StartProcess(launch, process, result.Trouble) == 0) children.AddLocked(process.Pid);
  }
  const int pid = process.Pid;
  for (const int handle :
       {outWrite, errWrite, infoWrite, input, report.LauncherEnd, filter, block[0]}) {
    if (handle >= 0) ::close(handle);
  }
  report.LauncherEnd = -1;

  int boxChild = -1;
  KilledBy reason = KilledBy::None;
  ProcessOutcome end;
  ProcessOutcome childEnd;
  CgroupUsage usage;
  bool ended = pid < 0;
  double treeCpu = 0;  // the box's processor time seen last, without a cgroup
  // The box's processor time: its cgroup's, or without one its processes'.
  const auto boxCpu = [&] {
    return sandbox.Cgroups.Kind != CgroupKind::None
               ? ReadCgroupUsage(sandbox.Cgroups, group).CpuSeconds
               : ProcessTreeRunSeconds(pid);
  };
  HeldNamespaces held;
  HeldProcess boxHeld;  // the box's first process, never signalled by a bare pid
  const auto kill = [&](KilledBy why) {
    if (reason == KilledBy::None) reason = why;
    // The tool's own child, not yet reaped: its pid and group are still its.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    SignalHeld(boxHeld, SIGKILL);
    KillCgroup(group);
  };
  while (!ended) {
    std::array<pollfd, 4> watched{{{out.Handle, POLLIN, 0},
                                   {err.Handle, POLLIN, 0},
                                   {info.Handle, POLLIN, 0},
                                   {report.Handle, POLLIN, 0}}};
    ::poll(watched.data(), watched.size(), PollMilliseconds);
    Drain(out, DrainBytes);
    Drain(err, DrainBytes);
    if (info.Handle >= 0) {
      Drain(info, DrainBytes);
      if (boxChild < 0 && (boxChild = ChildPid(info.Kept)) > 0) {
        {
          const std::lock_guard<std::mutex> lock(children.Lock());
          children.AddLocked(boxChild);
        }
        // The box's first process waits for the tool, so this is its pid still.
        HoldProcess(boxChild, boxHeld);
        LetProgramStart(sandbox, boxChild, held, block[1]);
      }
    }
    AnswerLauncher(report, boxCpu);
    const double boxStart = report.BoxSeconds.value_or(0);
    ended = CollectProcess(process, false, end);
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    usage = ReadCgroupUsage(sandbox.Cgroups, group);
    if (ended) break;
    // What the kernel already refused is the reason, before the processor
    // time that a program spinning on the refusal then adds.
    if (stop.load() != 0) {
      result.Interrupted = true;
      kill(KilledBy::Wall);
    } else if (usage.OomKills > 0) {
      kill(KilledBy::Memory);
    } else if (usage.ForksRefused > 0) {
      kill(KilledBy::Processes);
    } else if (sandbox.Cgroups.Kind != CgroupKind::None &&
               usage.CpuSeconds - boxStart > test.CpuKillSeconds) {
      kill(KilledBy::Cpu);
    } else if (sandbox.Cgroups.Kind == CgroupKind::None &&
               (treeCpu = std::max(treeCpu, ProcessTreeCpuSeconds(pid))) - boxStart >
                   test.CpuKillSeconds) {
      kill(KilledBy::Cpu);
    } else if (wall > test.WallSeconds) {
      kill(KilledBy::Wall);
    } else if (out.Bytes + err.Bytes > sandbox.Options.OutputBytes) {
      kill(KilledBy::Output);
    }
  }
  result.WallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
  // Nothing of the box outlives it: its namespace's first process, and
  // every process of its groups.
  // (The bubblewrap the tool started was reaped with its group killed
  // first; a signal to its pid now could reach another process.)
  if (pid > 0) children.Remove(pid);
  if (boxChild > 0) {
    SignalHeld(boxHeld, SIGKILL);
    // Reaped here when it came to the tool as an orphan.
    if (const auto usage = ReapHeld(boxHeld, true)) {
      childEnd.CpuSeconds = Seconds(usage->ru_utime) + Seconds(usage->ru_stime);
      childEnd.MaxResidentKib = usage->ru_maxrss;
    }
    ReleaseHeld(boxHeld);
    children.Remove(boxChild);
  }
  KillCgroup(group);
  // What the program left in the pipes counts, up to what shows it over
  // the limit.
  Drain(out, sandbox.Options.OutputBytes + 1);
  Drain(err, sandbox.Options.OutputBytes + 1);
  Drain(info, DrainBytes);
  for (Stream* stream : {&out, &err, &info}) {
    if (stream->Handle >= 0) ::close(stream->Handle);
  }
  CloseLauncherReport(report);
  usage = ReadCgroupUsage(sandbox.Cgroups, group);
  RemoveCgroup(group);

  if (pid > 0) {
    // The program started once the launcher was let go to exec it.
    result.Started = (!boxed || boxChild > 0) && report.BoxSeconds.has_value();
    const std::string firstLine = err.Kept.substr(0, err.Kept.find('\n'));
    if (boxed && boxChild <= 0) {
      result.Trouble = "bubblewrap: " + firstLine;
    } else if (!result.Started) {
      result.Trouble = "the box's launcher did not report: " + firstLine;
    }
  }
  if (result.Started) {
    result.End.Started = true;
    result.End.ExitCode = end.ExitCode;
    result.End.Signal = end.Signal;
    // Bubblewrap exits with 128 + the signal that ended the program.
    if (boxed && end.Signal == 0 && end.ExitCode > 128 && end.ExitCode < 128 + NSIG) {
      result.End.Signal = end.ExitCode - 128;
      result.End.ExitCode = -1;
    }
    // The program's own time: the box's from the program's exec on.
    result.BoxStartSeconds = report.BoxSeconds;
    if (sandbox.Cgroups.Kind != CgroupKind::None) {
      result.CpuSeconds = ProgramSeconds(usage.CpuSeconds, *report.BoxSeconds);
      result.MemoryPeak = usage.MemoryPeak;
    } else {
      result.CpuSeconds = ProgramSeconds(std::max(end.CpuSeconds + childEnd.CpuSeconds, treeCpu),
                                         *report.BoxSeconds);
      result.MemoryPeak =
          static_cast<std::uint64_t>(std::max(end.MaxResidentKib, childEnd.MaxResidentKib)) * 1024;
    }
    const SeenEnd seen{result.End.Signal, result.CpuSeconds, usage.OomKills, out.Bytes + err.Bytes};
    result.End.Reason = reason != KilledBy::None ? reason
                                                 : LimitThatEnded(seen, test.CpuKillSeconds,
                                                                  sandbox.Options.OutputBytes);
    result.Stdout = out.Kept;
    result.Stderr = err.Kept;
    const int work = OpenWork(sandbox, layout, held, children);
    if (work >= 0) {
      TakeAnswer(sandbox, test, work, stdoutFile, result);
      ::close(work);
    }
  }
  if (stdoutFile >= 0) ::close(stdoutFile);
  if (block[1] >= 0) ::close(block[1]);
  ReleaseNamespaces(held);
  RemoveScratch(sandbox, root);
  ::unlink(layout.Launcher.c_str());
  return result;
}

}  // namespace grader::tool
