#include "tool/system/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

extern char** environ;

namespace grader::tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int TickMilliseconds = 1000;
constexpr double LongestTimeout = 1e7;    // seconds; longer is the same as none
constexpr long ReservedDescriptors = 32;  // the tool's own files while processes run
#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned CloseRangeCloexec = 1U << 2;
#else
constexpr unsigned CloseRangeCloexec = CLOSE_RANGE_CLOEXEC;
#endif

// The write end of the pipe that SIGCHLD and an interrupt poke. Atomic: the
// handler may run on another thread of the tool (its record writer).
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t interruptedBy = 0;  // the signal that asked the tool to end, or 0

// The signals that end the tool while processes run; each process runs in a
// process group of its own, away from the terminal's, so they are passed on.
constexpr std::array<int, 3> EndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The signals a started program gets back at their defaults.
constexpr std::array<int, 7> DefaultedSignals = {SIGCHLD, SIGPIPE, SIGINT, SIGTERM,
                                                 SIGHUP,  SIGQUIT, SIGXFSZ};

void Wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wakeWrite.load(), &byte, 1);
  errno = saved;
}

void OnChildEnd(int) {
  Wake();
}

void OnInterrupt(int signal) {
  interruptedBy = signal;
  Wake();
}

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void CloseHandle(int& handle) {
  if (handle >= 0) ::close(handle);
  handle = -1;
}

// Moves a descriptor of the tool above 2, so that placing descriptors 0-2
// in the child never overwrites it.
int AboveStandard(int handle) {
  if (handle < 0 || handle > 2) return handle;
  const int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
  ::close(handle);
  return moved;
}

// The descriptors a child gets, opened in the tool before it forks.
struct ChildHandles {
  std::array<int, 3> Source{-1, -1, -1};  // what becomes 0, 1 and 2
  std::array<bool, 3> Owned{};            // opened here, so closed here
  int OutputRead = -1;
  int ErrorsRead = -1;
  int Directory = -1;
  std::array<int, 2> Report{-1, -1};  // the child's start error, closed by its exec

  void CloseAll() {
    for (std::size_t i = 0; i < 3; ++i) {
      if (Owned[i]) CloseHandle(Source[i]);
    }
    CloseHandle(OutputRead);
    CloseHandle(ErrorsRead);
    CloseHandle(Directory);
    CloseHandle(Report[0]);
    CloseHandle(Report[1]);
  }
};

// Opens what descriptor `target` of the child leads to. 0 or an error number.
int OpenStream(const ProcessStream& stream, int target, ChildHandles& handles, std::string& error) {
  auto fail = [&](const std::string& what) {
    const int code = errno;
    error = what + ": " + std::strerror(code);
    return code;
  };
  const auto index = static_cast<std::size_t>(target);
  switch (stream.Type) {
    case ProcessStream::Kind::Null:
      handles.Source[index] =
          AboveStandard(::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
      handles.Owned[index] = true;
      if (handles.Source[index] < 0) return fail("/dev/null");
      return 0;
    case ProcessStream::Kind::Capture: {
      if (target == 0) {
        errno = EINVAL;
        return fail("standard input");
      }
      std::array<int, 2> pipe{};
      if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return fail("pipe");
      pipe[0] = AboveStandard(pipe[0]);
      pipe[1] = AboveStandard(pipe[1]);
      (target == 1 ? handles.OutputRead : handles.ErrorsRead) = pipe[0];
      handles.Source[index] = pipe[1];
      handles.Owned[index] = true;
      if (pipe[0] < 0 || pipe[1] < 0) return fail("pipe");
      ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
      return 0;
    }
    case ProcessStream::Kind::SameAsOutput:
      if (target != 2) {
        errno = EINVAL;
        return fail("descriptor " + std::to_string(target));
      }
      handles.Source[2] = handles.Source[1];
      return 0;
    case ProcessStream::Kind::ReadFile:
    case ProcessStream::Kind::WriteFile: {
      const int flags =
          stream.Type == ProcessStream::Kind::ReadFile ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
      handles.Source[index] =
          AboveStandard(::open(stream.Path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644));
      handles.Owned[index] = true;
      if (handles.Source[index] < 0) return fail(stream.Path.string());
      return 0;
    }
    case ProcessStream::Kind::Descriptor:
      // A copy above 2, so that placing 0, 1 and 2 in any order is right.
      handles.Source[index] = ::fcntl(stream.Handle, F_DUPFD_CLOEXEC, 3);
      handles.Owned[index] = true;
      if (handles.Source[index] < 0) return fail("descriptor " + std::to_string(stream.Handle));
      return 0;
  }
  return 0;
}

// Tells the tool at which stage and with which error the child failed.
[[noreturn]] void FailInChild(int report, int stage) {
  const std::array<int, 2> message{stage, errno};
  [[maybe_unused]] const auto written = ::write(report, message.data(), sizeof(message));
  ::_exit(127);
}

// The child between fork and exec: only calls that are safe after a fork
// in a process with threads.
[[noreturn]] void BecomeProgram(const ChildHandles& handles, char* const* argv, char* const* envp,
                                const ProcessLaunch& launch, const cpu_set_t& cpus,
                                int highestHandle) {
  const std::vector<ResourceLimit>& limits = launch.Limits;
  const auto passed = static_cast<int>(launch.Passed.size());
  // The report pipe above the places of the passed descriptors.
  const int report = handles.Report[1] >= 3 + passed
                         ? handles.Report[1]
                         : ::fcntl(handles.Report[1], F_DUPFD_CLOEXEC, 3 + passed);
  const auto fail = [report](int stage) { FailInChild(report, stage); };
  ::setpgid(0, 0);
  const char zero = '0';  // the writer itself
  for (const std::string& file : launch.JoinFiles) {
    const int handle = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (handle < 0 || ::write(handle, &zero, 1) != 1) fail(4);
    ::close(handle);
  }
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (const int signal : DefaultedSignals) ::sigaction(signal, &defaults, nullptr);
  // Copies above 2 first: a source may itself be one of 0, 1 and 2.
  std::array<int, 3> copies{};
  for (std::size_t i = 0; i < 3; ++i) {
    copies[i] = ::fcntl(handles.Source[i], F_DUPFD_CLOEXEC, 3);
    if (copies[i] < 0) fail(0);
  }
  for (int i = 0; i < 3; ++i) {
    if (::dup2(copies[static_cast<std::size_t>(i)], i) < 0) fail(0);
  }
  if (::fchdir(handles.Directory) != 0) fail(1);
  // The passed descriptors first above every target, then into place.
  std::array<int, 8> moved{};
  for (std::size_t i = 0; i < launch.Passed.size() && i < moved.size(); ++i) {
    moved[i] = ::fcntl(launch.Passed[i], F_DUPFD_CLOEXEC, 3 + passed);
    if (moved[i] < 0) fail(0);
  }
  for (std::size_t i = 0; i < launch.Passed.size() && i < moved.size(); ++i) {
    if (::dup2(moved[i], 3 + static_cast<int>(i)) < 0) fail(0);
  }
  for (const ResourceLimit& limit : limits) {
    const rlimit value{static_cast<rlim_t>(limit.Soft), static_cast<rlim_t>(limit.Hard)};
    if (::setrlimit(limit.Resource, &value) != 0) fail(2);
  }
  if (launch.Cpu >= 0 && ::sched_setaffinity(0, sizeof cpus, &cpus) != 0) fail(5);
  if (launch.User) {
    const auto id = static_cast<long>(*launch.User);
    // Raw calls: the child has one thread, and nothing of the library's runs.
    if (::syscall(SYS_setgroups, 0L, nullptr) != 0 || ::syscall(SYS_setresgid, id, id, id) != 0 ||
        ::syscall(SYS_setresuid, id, id, id) != 0) {
      fail(6);
    }
  }
  // Nothing but 0, 1, 2 and the passed ones reaches the program: the rest
  // closes at exec.
  const auto first = static_cast<unsigned>(3 + passed);
  if (::syscall(SYS_close_range, first, ~0U, CloseRangeCloexec) != 0) {
    for (int handle = 3 + passed; handle <= highestHandle; ++handle) {
      if (handle != report) ::close(handle);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  FailInChild(report, 3);
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The highest descriptor number the tool may hold.
int HighestHandle() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 1 << 20) {
    return 1 << 20;
  }
  return static_cast<int>(limit.rlim_cur) - 1;
}

// A small file of /proc whole, or what of it could be read: a process that
// ends meanwhile fails the read with ESRCH, which is no error here.
std::string ReadProcFile(const std::string& path) {
  std::string bytes;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return bytes;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = ::read(file, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(file);
  return bytes;
}

// The children of the tool, from the kernel's list of each thread's
// children, or by the parent of every process where that list is missing.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  bool listed = false;
  if (DIR* tasks = ::opendir("/proc/self/task"); tasks != nullptr) {
    while (const dirent* task = ::readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream file(std::string("/proc/self/task/") + task->d_name + "/children");
      if (!file) continue;
      listed = true;
      pid_t pid = 0;
      while (file >> pid) children.push_back(pid);
    }
    ::closedir(tasks);
  }
  if (listed) return children;
  const pid_t self = ::getpid();
  if (DIR* processes = ::opendir("/proc"); processes != nullptr) {
    while (const dirent* entry = ::readdir(processes)) {
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      const std::string stat = ReadProcFile(std::string("/proc/") + entry->d_name + "/stat");
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 1));
      char state = 0;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == self) {
        children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
      }
    }
    ::closedir(processes);
  }
  return children;
}

struct Running {
  std::size_t Index = 0;
  StartedProcess Process;
  Clock::time_point Deadline = Clock::time_point::max();
  bool Killed = false;
  std::size_t CaptureLimit = 0;
  ProcessOutcome Outcome;
};

// Reads what a pipe holds now into `kept`; closes it at its end.
void Drain(int& handle, std::string& kept, bool& cut, std::size_t limit) {
  std::array<char, 4096> buffer{};
  while (handle >= 0) {
    const ssize_t got = ::read(handle, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      CloseHandle(handle);
      return;
    }
    const auto count = static_cast<std::size_t>(got);
    const std::size_t room = limit - std::min(limit, kept.size());
    kept.append(buffer.data(), std::min(room, count));
    if (count > room) cut = true;
  }
}

void DrainBoth(Running& run) {
  Drain(run.Process.Output, run.Outcome.Output, run.Outcome.OutputCut, run.CaptureLimit);
  Drain(run.Process.Errors, run.Outcome.Errors, run.Outcome.ErrorsCut, run.CaptureLimit);
}

Clock::time_point DeadlineOf(double seconds, Clock::time_point start) {
  if (seconds == 0 || std::isinf(seconds)) return Clock::time_point::max();
  if (!(seconds > 0)) return start;  // a negative time or NaN: no time at all
  const double bounded = std::min(seconds, LongestTimeout);
  return start +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

// Collects the end of a process that has ended, or of every process when
// `wait` is set: its group is killed while it is a zombie (so its group
// cannot yet be reused), then it is reaped.
bool Collect(Running& run, bool wait) {
  siginfo_t info{};
  int got = 0;
  do {
    info.si_pid = 0;
    got = ::waitid(P_PID, static_cast<id_t>(run.Process.Pid), &info,
                   WEXITED | WNOWAIT | (wait ? 0 : WNOHANG));
  } while (got < 0 && errno == EINTR);
  if (got != 0 || info.si_pid != run.Process.Pid) return false;
  KillProcessGroup(run.Process);
  int status = 0;
  rusage usage{};
  while (::wait4(run.Process.Pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.Outcome.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Outcome.Signal = WTERMSIG(status);
  run.Outcome.WallSeconds =
      static_cast<double>(NowNanoseconds() - run.Process.StartNanoseconds) / 1e9;
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  run.Outcome.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.Outcome.MaxResidentKib = usage.ru_maxrss;
  return true;
}

void KillAllStrays() {
  while (KillStrays({}) > 0) {
  }
}

// A launch that needs nothing of the child but its descriptors, directory,
// group and signals: the grader's runs.
bool StartsPlainly(const ProcessLaunch& launch) {
  return launch.Limits.empty() && launch.JoinFiles.empty() && !launch.User && launch.Cpu < 0 &&
         launch.Passed.empty();
}

// Starts a plain launch without copying the tool's memory: a fork of a tool
// that holds the results of thousands of runs costs more than the grader's
// whole run. The pid, or -1 when it did not start (then nothing ran).
pid_t Spawn(const ChildHandles& handles, char* const* argv, char* const* envp) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // Every source is above 2 (see OpenStream), so the order is free.
  bool ready = true;
  for (int i = 0; i < 3; ++i) {
    ready = ready && ::posix_spawn_file_actions_adddup2(
                         &actions, handles.Source[static_cast<std::size_t>(i)], i) == 0;
  }
  ready = ready && ::posix_spawn_file_actions_addfchdir_np(&actions, handles.Directory) == 0 &&
          ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  sigset_t none;
  sigset_t defaulted;
  sigemptyset(&none);
  sigemptyset(&defaulted);
  for (const int signal : DefaultedSignals) sigaddset(&defaulted, signal);
  ready = ready &&
          ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0 &&
          ::posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
          ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
          ::posix_spawnattr_setsigdefault(&attributes, &defaulted) == 0;
  pid_t pid = -1;
  if (ready && ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp) != 0) pid = -1;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int StartProcess(const ProcessLaunch& launch, StartedProcess& process, std::string& error) {
  process = StartedProcess{};
  if (launch.Argv.empty() || launch.Argv[0].empty()) {
    error = "no program";
    return EINVAL;
  }
  ChildHandles handles;
  handles.Directory = AboveStandard(
      ::open(launch.Directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (handles.Directory < 0) {
    const int code = errno;
    error = std::string("working directory: ") + std::strerror(code);
    return code;
  }
  int code = OpenStream(launch.Input, 0, handles, error);
  if (code == 0) code = OpenStream(launch.Output, 1, handles, error);
  if (code == 0) code = OpenStream(launch.Errors, 2, handles, error);
  if (code != 0) {
    handles.CloseAll();
    return code;
  }

  std::vector<std::string> arguments = launch.Argv;
  std::vector<std::string> environment;
  if (launch.Environment) {
    environment = *launch.Environment;
  } else {
    for (char** variable = environ; *variable != nullptr; ++variable)
      environment.emplace_back(*variable);
  }
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);

  if (StartsPlainly(launch)) {
    const pid_t pid = Spawn(handles, argv.data(), envp.data());
    // A failed spawn ran nothing; the staged start below then tells which
    // step failed, in the same words as always.
    if (pid > 0) {
      process.Pid = pid;
      process.Output = handles.OutputRead;
      process.Errors = handles.ErrorsRead;
      process.StartNanoseconds = NowNanoseconds();
      handles.OutputRead = -1;
      handles.ErrorsRead = -1;
      handles.CloseAll();
      return 0;
    }
  }

  if (::pipe2(handles.Report.data(), O_CLOEXEC) != 0) {
    code = errno;
    error = std::string("pipe: ") + std::strerror(code);
  } else {
    handles.Report[0] = AboveStandard(handles.Report[0]);
    handles.Report[1] = AboveStandard(handles.Report[1]);
    if (handles.Report[0] < 0 || handles.Report[1] < 0) {
      code = errno;
      error = std::string("pipe: ") + std::strerror(code);
    }
  }
  if (code != 0) {
    handles.CloseAll();
    return code;
  }
  const int highest = HighestHandle();

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (launch.Cpu >= 0 && launch.Cpu < CPU_SETSIZE)
    CPU_SET(static_cast<std::size_t>(launch.Cpu), &cpus);
  if (launch.Passed.size() > 8) {
    error = "descriptors: too many passed";
    handles.CloseAll();
    return EINVAL;
  }

  // No handler of the tool runs in the child before its signals are reset.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) BecomeProgram(handles, argv.data(), envp.data(), launch, cpus, highest);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(forkError);
    handles.CloseAll();
    return forkError;
  }
  ::setpgid(pid, pid);  // also here, so that the group exists before it is ever killed
  const int outputRead = handles.OutputRead;
  const int errorsRead = handles.ErrorsRead;
  handles.OutputRead = -1;
  handles.ErrorsRead = -1;
  CloseHandle(handles.Report[1]);
  std::array<int, 2> message{};
  ssize_t got = 0;
  do {
    got = ::read(handles.Report[0], message.data(), sizeof(message));
  } while (got < 0 && errno == EINTR);
  handles.CloseAll();
  if (got > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (outputRead >= 0) ::close(outputRead);
    if (errorsRead >= 0) ::close(errorsRead);
    constexpr std::array<const char*, 7> Stages = {
        "descriptors: ", "working directory: ", "limits: ", "",
        "cgroup: ",      "processor: ",         "user: "};
    const auto stage = static_cast<std::size_t>(std::clamp(message[0], 0, 6));
    error = std::string(Stages[stage]) + std::strerror(message[1]);
    return message[1] != 0 ? message[1] : EINVAL;
  }
  process.Pid = pid;
  process.Output = outputRead;
  process.Errors = errorsRead;
  process.StartNanoseconds = NowNanoseconds();
  return 0;
}

bool CollectProcess(const StartedProcess& process, bool wait, ProcessOutcome& outcome) {
  Running run;
  run.Process = process;
  if (!Collect(run, wait)) return false;
  outcome.Started = true;
  outcome.ExitCode = run.Outcome.ExitCode;
  outcome.Signal = run.Outcome.Signal;
  outcome.WallSeconds = run.Outcome.WallSeconds;
  outcome.CpuSeconds = run.Outcome.CpuSeconds;
  outcome.MaxResidentKib = run.Outcome.MaxResidentKib;
  return true;
}

void KillProcessGroup(const StartedProcess& process) {
  if (process.Pid <= 0) return;
  ::kill(-process.Pid, SIGKILL);
  ::kill(process.Pid, SIGKILL);
}

double ProcessTreeCpuSeconds(pid_t root) {
  static const double TicksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
  double seconds = 0;
  std::vector<pid_t> pending{root};
  for (std::size_t visited = 0; !pending.empty() && visited < 100000; ++visited) {
    const pid_t pid = pending.back();
    pending.pop_back();
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = ReadProcFile(base + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) continue;
    // After the name: state and ten fields, then utime, stime, cutime, cstime.
    std::istringstream fields(stat.substr(close + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    long long user = 0, system = 0, childUser = 0, childSystem = 0;
    if (fields >> user >> system >> childUser >> childSystem) {
      seconds += static_cast<double>(user + system + childUser + childSystem) / TicksPerSecond;
    }
    if (DIR* tasks = ::opendir((base + "/task").c_str()); tasks != nullptr) {
      while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream children(base + "/task/" + task->d_name + "/children");
        pid_t child = 0;
        while (children >> child) pending.push_back(child);
      }
      ::closedir(tasks);
    }
  }
  return seconds;
}

void BecomeChildSubreaper() {
  static const bool done = [] {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    return true;
  }();
  (void)done;
}

std::size_t KillStrays(const std::vector<pid_t>& keep) {
  std::vector<pid_t> strays;
  for (const pid_t child : Children()) {
    if (std::find(keep.begin(), keep.end(), child) == keep.end()) strays.push_back(child);
  }
  for (const pid_t stray : strays) {
    if (::getpgid(stray) == stray) ::kill(-stray, SIGKILL);  // a group it made of its own
    ::kill(stray, SIGKILL);
  }
  for (const pid_t stray : strays) {
    int status = 0;
    while (::waitpid(stray, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return strays.size();
}

int DescriptorSlots(int perRun) {
  rlimit limit{};
  long allowed = 1 << 20;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(allowed)) {
    allowed = static_cast<long>(limit.rlim_cur);
  }
  long open = 0;
  if (DIR* handles = ::opendir("/proc/self/fd"); handles != nullptr) {
    while (const dirent* entry = ::readdir(handles)) {
      if (entry->d_name[0] != '.') ++open;
    }
    ::closedir(handles);
    --open;  // the listing's own
  } else {
    for (int handle = 0; handle < std::min(allowed, 1L << 16); ++handle) {
      if (::fcntl(handle, F_GETFD) >= 0) ++open;
    }
  }
  const long slots = (allowed - open - ReservedDescriptors) / std::max(perRun, 1);
  return static_cast<int>(
      std::clamp(slots, 1L, static_cast<long>(std::numeric_limits<int>::max())));
}

void RunProcesses(const std::vector<ProcessLaunch>& launches, int parallel,
                  const std::function<void(std::size_t, ProcessOutcome&&)>& finished,
                  const std::function<void()>& tick) {
  BecomeChildSubreaper();
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string error = std::string("pipe: ") + std::strerror(errno);
    for (std::size_t i = 0; i < launches.size(); ++i) {
      ProcessOutcome outcome;
      outcome.StartError = error;
      finished(i, std::move(outcome));
    }
    return;
  }
  wakeWrite = wake[1];
  struct sigaction action {};
  action.sa_handler = OnChildEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  struct sigaction previous {};
  ::sigaction(SIGCHLD, &action, &previous);
  interruptedBy = 0;
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = SA_RESTART;
  std::array<struct sigaction, EndingSignals.size()> previousEnding{};
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], nullptr, &previousEnding[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (previousEnding[i].sa_handler != SIG_IGN) ::sigaction(EndingSignals[i], &interrupt, nullptr);
  }

  // Each run keeps one descriptor a captured stream while it runs.
  int perRun = 1;
  for (const ProcessLaunch& launch : launches) {
    const int captured = (launch.Output.Type == ProcessStream::Kind::Capture ? 1 : 0) +
                         (launch.Errors.Type == ProcessStream::Kind::Capture ? 1 : 0);
    perRun = std::max(perRun, captured);
  }
  const int slots = std::min(std::max(parallel, 1), DescriptorSlots(perRun));

  std::vector<Running> running;
  std::size_t next = 0;
  auto lastTick = Clock::now();
  while (next < launches.size() || !running.empty()) {
    while (next < launches.size() && static_cast<int>(running.size()) < slots) {
      Running run;
      run.Index = next;
      run.CaptureLimit = launches[next].CaptureLimit;
      std::string error;
      const int code = StartProcess(launches[next], run.Process, error);
      // Out of descriptors while others run: wait for one of them to end.
      if ((code == EMFILE || code == ENFILE) && !running.empty()) break;
      ++next;
      if (code != 0) {
        run.Outcome.StartError = error;
        finished(run.Index, std::move(run.Outcome));
        continue;
      }
      run.Outcome.Started = true;
      run.Deadline = DeadlineOf(launches[run.Index].TimeoutSeconds, Clock::now());
      running.push_back(std::move(run));
    }
    if (running.empty()) continue;

    std::vector<pollfd> watched{{wake[0], POLLIN, 0}};
    for (const Running& run : running) {
      if (run.Process.Output >= 0) watched.push_back({run.Process.Output, POLLIN, 0});
      if (run.Process.Errors >= 0) watched.push_back({run.Process.Errors, POLLIN, 0});
    }
    auto now = Clock::now();
    auto wait = std::chrono::milliseconds(TickMilliseconds);
    for (const Running& run : running) {
      if (!run.Killed && run.Deadline != Clock::time_point::max()) {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(run.Deadline - now, Clock::duration::zero())));
      }
    }
    ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
    std::array<char, 64> drop{};
    bool woken = false;
    while (::read(wake[0], drop.data(), drop.size()) > 0) woken = true;
    if (interruptedBy != 0) break;

    now = Clock::now();
    for (std::size_t i = 0; i < running.size();) {
      Running& run = running[i];
      DrainBoth(run);
      if (!run.Killed && now >= run.Deadline) {
        KillProcessGroup(run.Process);
        run.Killed = true;
        run.Outcome.TimedOut = true;
      }
      if (Collect(run, false)) {
        DrainBoth(run);  // what it wrote before it ended is in the pipe
        CloseHandle(run.Process.Output);
        CloseHandle(run.Process.Errors);
        const std::size_t index = run.Index;
        ProcessOutcome outcome = std::move(run.Outcome);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        finished(index, std::move(outcome));
        woken = true;
        continue;
      }
      ++i;
    }
    const bool ticked = now - lastTick >= std::chrono::milliseconds(TickMilliseconds);
    if (woken || ticked) {
      std::vector<pid_t> keep;
      for (const Running& run : running) keep.push_back(run.Process.Pid);
      KillStrays(keep);
    }
    if (tick && ticked) {
      lastTick = now;
      tick();
    }
  }

  // Interrupted: no process outlives the tool, then the tool ends by the
  // same signal, as it would have without the handler.
  for (Running& run : running) {
    KillProcessGroup(run.Process);
    Collect(run, true);
    CloseHandle(run.Process.Output);
    CloseHandle(run.Process.Errors);
  }
  KillAllStrays();
  ::sigaction(SIGCHLD, &previous, nullptr);
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], &previousEnding[i], nullptr);
  }
  wakeWrite = -1;
  ::close(wake[0]);
  ::close(wake[1]);
  if (interruptedBy != 0) ::raise(interruptedBy);
}

ProcessOutcome RunProcess(const ProcessLaunch& launch) {
  ProcessOutcome result;
  RunProcesses({launch}, 1,
               [&](std::size_t, ProcessOutcome&& outcome) { result = std::move(outcome); }, {});
  return result;
}

namespace {

volatile sig_atomic_t heldSignal = 0;
std::array<struct sigaction, EndingSignals.size()> beforeHold{};
bool holding = false;

void OnHeldSignal(int signal) {
  if (heldSignal == 0) heldSignal = signal;
}

}  // namespace

void HoldEndingSignals() {
  if (holding) return;
  holding = true;
  heldSignal = 0;
  struct sigaction note {};
  note.sa_handler = OnHeldSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], nullptr, &beforeHold[i]);
    if (beforeHold[i].sa_handler != SIG_IGN) ::sigaction(EndingSignals[i], &note, nullptr);
  }
}

int HeldEndingSignal() {
  return heldSignal;
}

void ReleaseEndingSignals() {
  if (!holding) return;
  holding = false;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], &beforeHold[i], nullptr);
  }
  const int noted = heldSignal;
  heldSignal = 0;
  if (noted != 0) ::raise(noted);
}

std::thread HelperThread(std::function<void()> work) {
  sigset_t handled;
  sigset_t before;
  sigemptyset(&handled);
  sigaddset(&handled, SIGCHLD);
  for (const int signal : EndingSignals) sigaddset(&handled, signal);
  // The new thread takes the mask of the one that starts it.
  ::pthread_sigmask(SIG_BLOCK, &handled, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

bool StandardErrorIsTerminal() {
  return ::isatty(2) == 1;
}

int TerminalColumns() {
  winsize size{};
  if (::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace grader::tool
