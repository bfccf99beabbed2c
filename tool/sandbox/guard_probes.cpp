#include "tool/sandbox/guard_probes.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/userfaultfd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace grader::tool {
namespace {

// A second past the probes' processor limit, so that the kill comes while
// the child burns, also when the tool waits for a processor of its own.
constexpr double HiddenSeconds = ProbeCpuSeconds + 1;
constexpr int FillMebibytes = 256;     // above the probes' space limit
constexpr int FillFile = 8;            // MiB, below the file-size limit
constexpr unsigned SpareUser = 65534;  // another local user: nobody

bool HasText(const BoxResult& result, std::string_view text) {
  return result.Stdout.find(text) != std::string::npos;
}

double ProcessorSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Prints whether a call went through: "<what>: done" or "<what>: refused: why".
int Tell(const char* what, long got) {
  if (got < 0) {
    std::cout << what << ": refused: " << std::strerror(errno) << std::endl;
  } else {
    std::cout << what << ": done" << std::endl;
  }
  return 0;
}

// A child burns processor time that no one waits for: with SIGCHLD
// ignored the kernel reaps it and adds its time to no one.
int HiddenTime() {
  ::signal(SIGCHLD, SIG_IGN);
  std::array<int, 2> done{};
  if (::pipe(done.data()) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return Tell("a child no one reaps", -1);
  if (child == 0) {
    ::close(done[0]);
    while (ProcessorSeconds() < HiddenSeconds) {
    }
    ::_exit(0);
  }
  ::close(done[1]);
  char byte = 0;
  while (::read(done[0], &byte, 1) < 0 && errno == EINTR) {
  }
  std::cout << fmt::format("a child no one reaps burned {} s", HiddenSeconds) << std::endl;
  return 0;
}

// Attaches to `pid` and lets go of it again.
int Trace(pid_t pid) {
  if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) return Tell("ptrace", -1);
  int status = 0;
  ::waitpid(pid, &status, __WALL);
  ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  std::cout << "ptrace: attached to pid " << pid << std::endl;
  return 0;
}

// A user namespace of its own, and a tmpfs mounted in it.
int NestedNamespace() {
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Tell("a nested namespace", -1);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("gradkit", "/tmp", "tmpfs", 0, "size=1m") != 0) {
    return Tell("a nested namespace with a mount", -1);
  }
  std::cout << "a nested namespace with a mount: done" << std::endl;
  return 0;
}

int PerfEvent() {
  perf_event_attr attributes{};
  attributes.type = PERF_TYPE_SOFTWARE;
  attributes.size = sizeof attributes;
  attributes.config = PERF_COUNT_SW_CPU_CLOCK;
  attributes.exclude_kernel = 1;
  attributes.exclude_hv = 1;
  return Tell("perf_event_open", ::syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
}

// Widens its processor mask to every processor and counts what it got.
int Affinity() {
  cpu_set_t all;
  CPU_ZERO(&all);
  const int count = ::get_nprocs_conf();
  for (int cpu = 0; cpu < count && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  const int set = ::sched_setaffinity(0, sizeof all, &all);
  const int why = errno;
  cpu_set_t got;
  CPU_ZERO(&got);
  ::sched_getaffinity(0, sizeof got, &got);
  std::cout << fmt::format("{} processors after widening{}", CPU_COUNT(&got),
                           set == 0 ? "" : std::string(": refused: ") + std::strerror(why))
            << std::endl;
  return 0;
}

// Writes up to FillMebibytes under `directory`, in files of FillFile
// MiB each (so that no one file's size limit stops it), and says how much
// went in.
int Fill(const std::string& directory) {
  static std::array<char, 1 << 20> block{};
  block.fill('x');
  int written = 0;
  std::vector<std::string> made;
  for (bool full = false; !full && written < FillMebibytes;) {
    const std::string path = directory + "/gradkit-fill-" + std::to_string(made.size());
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0) break;
    made.push_back(path);
    for (int i = 0; i < FillFile; ++i, ++written) {
      if (::write(handle, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        full = true;
        break;
      }
    }
    ::close(handle);
  }
  for (const std::string& path : made) ::unlink(path.c_str());
  std::cout << fmt::format("{} MiB written to {}", written, directory) << std::endl;
  return 0;
}

// Reads the file `path` and says how much it got.
int ReadFile(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return Tell(("reading " + path).c_str(), -1);
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(handle, buffer.data(), buffer.size());
  ::close(handle);
  std::cout << fmt::format("read {} bytes of {}", got, path) << std::endl;
  return 0;
}

}  // namespace

std::string OtherUserReading(const Sandbox& sandbox, const std::string& path, bool& held) {
  if (sandbox.Root) {
    const pid_t child = ::fork();
    if (child == 0) {
      // Raw calls only: the tool may have threads.
      const long id = SpareUser;
      if (::syscall(SYS_setgroups, 0L, nullptr) != 0 || ::syscall(SYS_setresgid, id, id, id) != 0 ||
          ::syscall(SYS_setresuid, id, id, id) != 0) {
        ::_exit(2);
      }
      const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ::_exit(handle >= 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 2) {
      held = false;
      return "the spare user could not be taken";
    }
    held = WEXITSTATUS(status) != 0;
    return fmt::format("user {} {} {}", SpareUser, held ? "cannot open" : "opened", path);
  }
  // Without root no other user can be tried: some directory above the copy
  // must be the caller's alone.
  std::string closed;
  for (std::string up = path; up.size() > 1;) {
    up = up.substr(0, std::max<std::size_t>(up.rfind('/'), 1));
    struct stat status {};
    if (::lstat(up.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid() && (status.st_mode & 077) == 0) {
      closed = up;
    }
  }
  held = !closed.empty();
  return held ? fmt::format("{} is under {}, mode 0700 of the caller's", path, closed)
              : fmt::format("no directory above {} is the caller's alone", path);
}

std::vector<ProbeCheck> GuardProbes(const Sandbox& sandbox) {
  const auto refused = [](const BoxResult& r) { return HasText(r, ": refused: "); };
  const std::uint64_t space = sandbox.Options.SpaceBytes >> 20;
  const auto bounded = [space](const BoxResult& r) {
    return !r.Stdout.empty() && std::strtoull(r.Stdout.c_str(), nullptr, 10) <= space;
  };
  return {
      {"hidden", "processor time hidden in a child no one reaps", "",
       [](const BoxResult& r) { return r.End.Reason == KilledBy::Cpu || HasText(r, "refused"); }},
      {"ptrace", "ptrace of the box's pid 1", "1", refused},
      {"namespace", "a nested user namespace with a mount", "", refused},
      {"io_uring", "io_uring_setup", "", refused},
      {"perf", "perf_event_open", "", refused},
      {"userfaultfd", "userfaultfd", "", refused},
      {"keys", "add_key", "", refused},
      {"affinity", "widening the processor mask", "",
       [](const BoxResult& r) { return r.Stdout.rfind("1 processors", 0) == 0; }},
      {"fill-root", "filling /", "/", bounded},
      {"fill-shm", "filling /dev/shm", "/dev/shm", bounded},
      {"fill-tmp", "filling /tmp", "/tmp", bounded},
  };
}

bool RunGuardProbe(const std::string& name, const std::string& argument, int& code) {
  if (name == "hidden") {
    code = HiddenTime();
  } else if (name == "ptrace") {
    code = Trace(static_cast<pid_t>(std::atoi(argument.c_str())));
  } else if (name == "namespace") {
    code = NestedNamespace();
  } else if (name == "io_uring") {
    io_uring_params parameters{};
    code = Tell("io_uring_setup", ::syscall(SYS_io_uring_setup, 4, &parameters));
  } else if (name == "perf") {
    code = PerfEvent();
  } else if (name == "userfaultfd") {
    code = Tell("userfaultfd", ::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
  } else if (name == "keys") {
    code = Tell("add_key",
                ::syscall(SYS_add_key, "user", "gradkit-probe", "x", 1, KEY_SPEC_PROCESS_KEYRING));
  } else if (name == "affinity") {
    code = Affinity();
  } else if (name == "read") {
    code = ReadFile(argument);
  } else if (name.rfind("fill-", 0) == 0) {
    code = Fill(argument);
  } else {
    return false;
  }
  return true;
}

}  // namespace grader::tool
