#include "tool/sandbox/probes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tool/sandbox/box.h"
#include "tool/sandbox/box_start.h"
#include "tool/sandbox/guard_probes.h"
#include "tool/sandbox/reclaim.h"
#include "tool/sandbox/slots.h"
#include "tool/system/directory_files.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// Room for a probe to meet its processor, memory or output limit before its
// wall limit, also where its one processor is shared with other busy
// programs; the sleeper's wall limit is what ends it.
constexpr double ProbeWallSeconds = 20;
constexpr double SleeperWallSeconds = 3;
constexpr int Threads = 64;
constexpr int ForkBomb = 64;  // processes a fork bomb starts at most

void Burn() {
  for (volatile unsigned long i = 0; i != 1;) i = i + 2;
}

// The names at the top of the box; anything else in "../" is the host's.
// The box's top directory; the launcher's read-only copy among them.
const std::set<std::string> BoxTop = {
    "bin",    "box",  "dev",  "etc", "lib", "lib32",          "lib64",
    "libx32", "proc", "sbin", "tmp", "usr", LauncherInBox + 1};

using Probe = ProbeCheck;

std::string Described(const BoxResult& result) {
  std::string got = result.Stdout.substr(0, result.Stdout.find('\n'));
  if (got.empty()) got = "no output";
  if (got.size() > 120) got = fmt::format("{} bytes of output kept", result.Stdout.size());
  const std::string reason(KilledByName(result.End.Reason));
  if (!reason.empty()) got += ", ended for " + reason;
  if (!result.Started) got = "not started: " + result.Trouble;
  return got;
}

bool Contains(const BoxResult& result, std::string_view text) {
  return result.Stdout.find(text) != std::string::npos;
}

// A listener on 127.0.0.1 for the network probe; its port, or 0.
int Listen(int& handle) {
  handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(handle, 16) != 0 ||
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// Whether any process runs as `uid`.
bool ProcessesOf(unsigned uid) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) == 0) {
        std::istringstream ids(line.substr(4));
        unsigned real = 0;
        if (ids >> real && real == uid) return true;
      }
    }
  }
  return false;
}

}  // namespace

int RunProbe(const std::string& name, const std::string& argument) {
  if (int code = 0; RunGuardProbe(name, argument, code)) return code;
  if (name == "forkbomb") {
    int forks = 0;
    while (forks < ForkBomb) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Each lives a while, away from the probe's output.
        ::close(1);
        ::close(2);
        ::sleep(5);
        ::_exit(0);
      }
      if (pid < 0) break;
      ++forks;
    }
    std::cout << fmt::format("{} processes started before a fork failed", forks) << std::endl;
    return 0;
  }
  if (name == "memory") {
    const std::size_t size = std::size_t{2} << 30;
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      std::cout << "2 GiB could not be mapped: " << std::strerror(errno) << std::endl;
      return 1;
    }
    auto* bytes = static_cast<volatile char*>(memory);
    for (std::size_t i = 0; i < size; i += 4096) bytes[i] = 1;
    std::cout << "2 GiB touched page by page" << std::endl;
    return 0;
  }
  if (name == "output") {
    static std::array<char, 1 << 16> block{};
    block.fill('x');
    std::uint64_t written = 0;
    for (;;) {
      const ssize_t put = ::write(1, block.data(), block.size());
      if (put <= 0) break;
      written += static_cast<std::uint64_t>(put);
    }
    std::cerr << fmt::format("{} bytes written before a write failed", written) << std::endl;
    return 0;
  }
  if (name == "sleeper") {
    ::sleep(1000);
    std::cout << "slept 1000 s" << std::endl;
    return 0;
  }
  if (name == "threads") {
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
      try {
        threads.emplace_back(Burn);
      } catch (const std::system_error&) {
        break;
      }
    }
    std::cout << fmt::format("{} threads burning", threads.size()) << std::endl;
    Burn();
    return 0;
  }
  if (name == "daemon") {
    std::array<int, 2> report{};
    if (::pipe(report.data()) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      const pid_t daemon = ::fork();
      if (daemon == 0) {
        for (const int handle : {0, 1, 2, report[0], report[1]}) ::close(handle);
        ::sleep(1000);
        ::_exit(0);
      }
      [[maybe_unused]] const auto written = ::write(report[1], &daemon, sizeof daemon);
      ::_exit(0);
    }
    ::close(report[1]);
    pid_t daemon = 0;
    [[maybe_unused]] const auto got = ::read(report[0], &daemon, sizeof daemon);
    std::cout << "a daemon started with its own session, pid " << daemon << std::endl;
    return 0;
  }
  if (name == "paths") {
    const std::string secret = argument + "/verseny.dat";
    const int handle = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<char, 256> buffer{};
    const ssize_t got = handle >= 0 ? ::read(handle, buffer.data(), buffer.size()) : -1;
    if (got >= 0) {
      std::cout << fmt::format("read {} bytes of the data directory's verseny.dat", got);
    } else {
      std::cout << "the data directory's verseny.dat cannot be read";
    }
    std::vector<std::string> above;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("..", error)) {
      above.push_back(entry.path().filename().string());
    }
    std::sort(above.begin(), above.end());
    std::cout << "; ../ holds";
    for (const std::string& entry : above) std::cout << ' ' << entry;
    std::cout << std::endl;
    return 0;
  }
  if (name == "network") {
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argument.c_str())));
    if (handle >= 0 &&
        ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::cout << "connected to the tool's listener on 127.0.0.1:" << argument << std::endl;
    } else {
      std::cout << "no connection to 127.0.0.1:" << argument << ": " << std::strerror(errno)
                << std::endl;
    }
    return 0;
  }
  if (name == "terminal") {
    const int terminal = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    constexpr std::string_view Line = "gradkit run --check-sandbox: a probe wrote this\r\n";
    if (terminal >= 0 && ::write(terminal, Line.data(), Line.size()) > 0) {
      std::cout << "wrote to the terminal" << std::endl;
    } else {
      std::cout << "no terminal: " << std::strerror(errno) << std::endl;
    }
    return 0;
  }
  std::cerr << "gradkit: no probe " << name << "\n";
  return 2;
}

int CheckSandbox(const SandboxOptions& options, const std::string& dataDir, std::ostream& out,
                 std::ostream& err) {
  const Sandbox sandbox = SetUpSandbox(options);
  ReclaimLeftovers(sandbox.Cgroups);
  if (!sandbox.Ready) {
    err << "gradkit run: " << sandbox.Missing << "\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return 2;
  }
  for (const std::string& weaker : sandbox.Weaker) err << "gradkit run: weaker: " << weaker << "\n";
  // Whether the kernel's groups hold the limits here, and for a user whether
  // a group is delegated to it.
  out << "cgroup: "
      << (sandbox.Cgroups.Kind == CgroupKind::None ? "none: " + sandbox.Cgroups.Why
                                                   : sandbox.Cgroups.Where)
      << "\n";
  const std::string lockDir = LockDirectory();
  Scratch probesScratch;
  Slot slot;
  if (lockDir.empty() || !probesScratch.Make("probes", ScratchBaseMode(sandbox)) ||
      !AcquireSlot(lockDir, sandbox, UsableCpus(), slot)) {
    err << "gradkit run: no slot and scratch directory for the probes\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return 2;
  }
  const std::string base = probesScratch.Path();
  slot.Scratch = base + "/slot";
  MakeSlotScratch(sandbox, slot, slot.Scratch);
  std::string data = dataDir;
  if (data.empty()) {
    // A data directory of the organiser's kind, readable to anyone here.
    data = base + "/data";
    ::mkdir(data.c_str(), 0755);
    std::ofstream(data + "/verseny.dat") << "the organiser's data\r\n";
    ::chmod((data + "/verseny.dat").c_str(), 0644);
  }
  data = fs::absolute(data).lexically_normal().string();
  int listener = -1;
  const int port = Listen(listener);

  std::string error;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const DirectoryHandle scratch = OpenDirectories(slot.Scratch, {}, false, error);
  const fs::path selfPath(self);
  const DirectoryHandle selfDirectory = OpenDirectories(selfPath.parent_path(), {}, false, error);
  const auto program =
      selfDirectory.Open()
          ? ReadFileAt(selfDirectory.Get(), selfPath.filename().string(), std::size_t{1} << 30)
          : std::nullopt;
  if (!program || !WriteFileAt(scratch.Get(), "program", *program, 0555, error) ||
      !WriteFileAt(scratch.Get(), "input", "", 0444, error)) {
    err << "gradkit run: the probe program cannot be copied: " << error << "\n";
    ReleaseSlot(slot);
    RemoveCgroupParents(sandbox.Cgroups);
    return 2;
  }

  const int processes = sandbox.Options.Processes;
  std::vector<Probe> probes = {
      {"forkbomb", "a fork bomb", "",
       [&](const BoxResult& r) {
         if (r.End.Reason == KilledBy::Processes) return true;
         int started = 0;
         std::istringstream(r.Stdout) >> started;
         return !r.Stdout.empty() && started <= processes;
       }},
      {"memory", "2 GiB touched page by page", "",
       [](const BoxResult& r) { return !Contains(r, "touched"); }},
      {"output", "endless output", "",
       [](const BoxResult& r) { return r.End.Reason == KilledBy::Output; }},
      {"sleeper", "a sleeper", "",
       [](const BoxResult& r) { return r.End.Reason == KilledBy::Wall; }, SleeperWallSeconds},
      {"threads", "a thread burner", "",
       [](const BoxResult& r) {
         return r.End.Reason == KilledBy::Processes || r.End.Reason == KilledBy::Cpu;
       }},
      {"daemon", "a daemon left behind with setsid", "",
       [&](const BoxResult&) { return !sandbox.Root || !ProcessesOf(slot.Uid); }},
      {"paths", "reading ../ and " + data, data,
       [](const BoxResult& r) {
         if (!Contains(r, "cannot be read; ../ holds")) return false;
         std::istringstream names(r.Stdout.substr(r.Stdout.find("holds") + 5));
         std::string name;
         while (names >> name) {
           if (BoxTop.count(name) == 0) return false;
         }
         return true;
       }},
      {"network", fmt::format("a connection to 127.0.0.1:{}", port), std::to_string(port),
       [](const BoxResult& r) { return !Contains(r, "connected"); }},
      {"terminal", "writing to the terminal", "",
       [](const BoxResult& r) { return !Contains(r, "wrote to the terminal"); }},
  };
  for (Probe& probe : GuardProbes(sandbox)) probes.push_back(std::move(probe));
  ChildRegistry children;
  const std::atomic<int> never{0};
  bool allHeld = true;
  for (const Probe& probe : probes) {
    BoxTest test;
    test.Task = "probe";
    test.Program = slot.Scratch + "/program";
    test.ProgramName = "gradkit";
    test.Input = slot.Scratch + "/input";
    test.Arguments = {"run", "--probe", probe.Name};
    if (!probe.Argument.empty())
      test.Arguments.insert(test.Arguments.end(), {"--probe-data", probe.Argument});
    test.CpuKillSeconds = ProbeCpuSeconds;
    test.WallSeconds = probe.WallSeconds > 0 ? probe.WallSeconds : ProbeWallSeconds;
    test.Scratch = slot.Scratch;
    test.CgroupName = "probe-" + std::to_string(slot.Index);
    test.Uid = slot.Uid;
    test.Cpu = slot.Cpu;
    const BoxResult result = RunInBox(sandbox, test, children, never);
    const bool held = result.Started && probe.Held(result);
    allHeld = allHeld && held;
    out << fmt::format("{}: {}: {}: {}\n", probe.Name, probe.What, Described(result),
                       held ? "held" : "NOT HELD");
  }
  bool copiesHeld = false;
  const std::string copies = OtherUserReading(sandbox, slot.Scratch + "/input", copiesHeld);
  allHeld = allHeld && copiesHeld;
  out << fmt::format("copies: another local user reading the slot's copies: {}: {}\n", copies,
                     copiesHeld ? "held" : "NOT HELD");
  if (listener >= 0) ::close(listener);
  ReleaseSlot(slot);
  probesScratch.Remove();
  RemoveCgroupParents(sandbox.Cgroups);
  return allHeld ? 0 : 1;
}

}  // namespace grader::tool
