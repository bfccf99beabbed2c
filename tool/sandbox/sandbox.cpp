#include "tool/sandbox/sandbox.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tool/sandbox/box_scratch.h"
#include "tool/sandbox/box_start.h"
#include "tool/sandbox/reclaim.h"
#include "tool/system/held_process.h"
#include "tool/system/process.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// The packaged program, never one found on PATH.
constexpr const char* BubblewrapPath = "/usr/bin/bwrap";
constexpr std::array<int, 3> OldestVersion = {0, 8, 0};  // --disable-userns

// Runs `command` with its output caught; the exit code, or -1.
int Capture(const std::vector<std::string>& command, std::string& output,
            std::optional<unsigned> user, const std::string& filter = {}) {
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int filtered = filter.empty() ? -1 : OpenFilter(filter);
  ProcessLaunch launch;
  launch.Argv = command;
  launch.Directory = "/";
  launch.Environment = BoxEnvironment();
  launch.User = user;
  launch.Passed = {nothing};  // for the box's information descriptor
  // The launcher's descriptor unused, then the filter and the block.
  if (filtered >= 0) launch.Passed.insert(launch.Passed.end(), {nothing, filtered, nothing});
  const ProcessOutcome outcome = RunProcess(launch);
  ::close(nothing);
  if (filtered >= 0) ::close(filtered);
  output = outcome.Started ? outcome.Output : outcome.StartError;
  return outcome.Started && outcome.Signal == 0 ? outcome.ExitCode : -1;
}

std::string FirstLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "no message" : line;
}

bool NewEnough(const std::string& version) {
  std::istringstream parts(version);
  std::array<int, 3> got{};
  char dot = 0;
  parts >> got[0] >> dot >> got[1] >> dot >> got[2];
  return got >= OldestVersion;
}

// Whether root can mount a size-bounded tmpfs for the boxes here.
bool CanMountScratch() {
  char pattern[] = "/tmp/gradkit-probe-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  const bool mounted = ::mount("gradkit", pattern, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
  if (mounted) ::umount2(pattern, MNT_DETACH);
  ::rmdir(pattern);
  return mounted;
}

// How many processes a program gets. Where no cgroup counts the processor
// time of all of a box's processes, a child that is reaped by no one (its
// parent ignoring SIGCHLD) would take time no one counts: the program gets
// one process, threads included, which the filter holds. Stops the run
// (false, with the reason) where more were asked for.
bool ChooseProcesses(Sandbox& sandbox) {
  SandboxOptions& options = sandbox.Options;
  const bool counted = sandbox.Cgroups.Kind != CgroupKind::None;
  if (counted || options.NoSandbox) {
    if (!counted) {
      sandbox.Weaker.push_back(
          "cgroup: none, so processor time is that of the reaped processes, memory is bounded by "
          "the address space of each process, and processes only by the user's process limit");
    }
    if (options.Processes == 0) options.Processes = DefaultProcesses;
    return true;
  }
  if (options.SeveralProcesses) {
    if (options.Processes == 0) options.Processes = DefaultProcesses;
    sandbox.Weaker.push_back(
        "cgroup: none, so the box's processes are bounded by the user's process limit, each "
        "one's processor time and the wall time, and memory by the address space of each");
    return true;
  }
  if (options.Processes > 1) {
    sandbox.Missing = "--processes " + std::to_string(options.Processes) +
                      ": no cgroup here counts the processor time of a box's processes, so a "
                      "program gets one process; cgroup: " +
                      sandbox.Cgroups.Why;
    return false;
  }
  options.Processes = 1;
  sandbox.OneProcess = true;
  sandbox.Weaker.push_back(
      "cgroup: none, so a program gets one process (the system-call filter refuses new ones) "
      "whose processor time is its own and its threads', its memory and threads bounded by its "
      "address space (RLIMIT_AS)");
  return true;
}

// The arguments of bubblewrap that close the box beyond its mounts, after
// them: no user namespace inside, the system-call filter, and the box's own
// / and /dev (with its /dev/shm) read-only, so that only the working
// directory and /tmp take files.
std::vector<std::string> GuardArguments() {
  return {"--disable-userns",
          "--seccomp",
          std::to_string(FilterDescriptorNumber),
          "--remount-ro",
          "/dev",
          "--remount-ro",
          "/"};
}

}  // namespace

std::vector<std::string> BoxEnvironment() {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C"};
}

Sandbox SetUpSandbox(const SandboxOptions& options) {
  Sandbox sandbox;
  sandbox.Options = options;
  if (!ReadLauncher(sandbox.Launcher, sandbox.Missing)) return sandbox;
  // A box's processes are signalled through pidfds, never by a pid that
  // another process may have taken by then.
  HeldProcess self;
  if (!HoldProcess(::getpid(), self)) {
    sandbox.Missing =
        "this kernel has no pidfds (Linux 5.3 or later is needed), through which "
        "the runner ends a box's processes";
    return sandbox;
  }
  ReleaseHeld(self);
  sandbox.Root = ::geteuid() == 0;
  // Without root only a cgroup2 group delegated to the user can be used.
  sandbox.Cgroups = FindCgroups();
  if (sandbox.Root) sandbox.BoundedScratch = CanMountScratch();
  if (!ChooseProcesses(sandbox)) return sandbox;
  if (!sandbox.Root) {
    sandbox.Weaker.push_back(
        "uid: the caller's own for every slot, not one per slot; each box has a user namespace, "
        "a scratch file system and a processor of its own");
  }
  if (options.NoSandbox) {
    if (!sandbox.BoundedScratch) {
      sandbox.Weaker.push_back(
          "space: the program's files are bounded by the file-size limit of each file, not in "
          "all");
    }
    sandbox.Weaker.insert(sandbox.Weaker.begin(),
                          "sandbox: none (--no-sandbox), for trusted programs only");
    sandbox.Ready = true;
    return sandbox;
  }
  sandbox.Boxed = true;
  sandbox.Bubblewrap = BubblewrapPath;
  if (::access(BubblewrapPath, X_OK) != 0) {
    sandbox.Missing = std::string("bubblewrap is missing: ") + BubblewrapPath +
                      " cannot be run (install the Debian package bubblewrap)";
    return sandbox;
  }
  std::string output;
  if (Capture({BubblewrapPath, "--version"}, output, std::nullopt) != 0 ||
      output.rfind("bubblewrap ", 0) != 0) {
    sandbox.Missing = "bubblewrap does not tell its version: " + FirstLine(output);
    return sandbox;
  }
  sandbox.Version = FirstLine(output.substr(11));
  if (!NewEnough(sandbox.Version)) {
    sandbox.Missing = "bubblewrap " + sandbox.Version + " is too old (0.8.0 or later is needed)";
    return sandbox;
  }
  // Without root's scratch file system, bubblewrap's own bounded tmpfs.
  sandbox.InnerScratch = !sandbox.BoundedScratch;
  if (sandbox.InnerScratch && (Capture({BubblewrapPath, "--help"}, output, std::nullopt) != 0 ||
                               output.find("--size") == std::string::npos)) {
    sandbox.Missing = "bubblewrap " + sandbox.Version +
                      " cannot bound the size of the box's tmpfs (--size): run as root";
    return sandbox;
  }
  sandbox.Filter.OneProcess = sandbox.OneProcess;
  if (std::string error; !BuildSyscallFilter(sandbox.Filter, sandbox.FilterProgram, error)) {
    sandbox.Missing = error;
    return sandbox;
  }
  // The box as the programs get it, on a program every machine has.
  // Removed whole afterwards: bubblewrap leaves the mount point of the
  // program in it.
  Scratch check;
  if (!check.Make("check", 0700)) {
    sandbox.Missing = "no temporary directory for the sandbox's check";
    return sandbox;
  }
  const std::string& tmp = check.Path();
  if (sandbox.Root) [[maybe_unused]]
    const int owned = ::chown(tmp.c_str(), options.UidBase, options.UidBase);
  BoxLayout layout{tmp, tmp, "/usr/bin/true", "true", "/dev/null", {}, {}, {}, {}, {}};
  output.clear();
  const int code = Capture(BoxCommand(sandbox, layout), output,
                           sandbox.Root ? std::optional<unsigned>(options.UidBase) : std::nullopt,
                           sandbox.FilterProgram);
  if (code != 0) {
    sandbox.Missing =
        "bubblewrap cannot set up the box (are user namespaces allowed?): " + FirstLine(output);
    return sandbox;
  }
  sandbox.Ready = true;
  return sandbox;
}

std::vector<std::string> BoxCommand(const Sandbox& sandbox, const BoxLayout& layout) {
  if (!sandbox.Boxed) {
    return LauncherCommand(
        layout.Launcher, LauncherDescriptorOutside,
        layout.Tool.empty() ? layout.Work + "/" + layout.ProgramName : layout.Tool,
        layout.Arguments);
  }
  const std::string program = layout.Tool.empty() ? "./" + layout.ProgramName : layout.Tool;
  std::vector<std::string> command = {sandbox.Bubblewrap,
                                      "--unshare-user",
                                      "--unshare-pid",
                                      "--unshare-net",
                                      "--unshare-ipc",
                                      "--unshare-uts",
                                      "--unshare-cgroup-try",
                                      "--new-session",
                                      "--die-with-parent",
                                      "--ro-bind",
                                      "/usr",
                                      "/usr"};
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(top, error);
    if (fs::is_symlink(status)) {
      command.insert(command.end(), {"--symlink", fs::read_symlink(top, error).string(), top});
    } else if (fs::is_directory(status)) {
      command.insert(command.end(), {"--ro-bind", top, top});
    }
  }
  command.insert(command.end(), {"--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--dev",
                                 "/dev", "--proc", "/proc"});
  std::string work = BoxDirectory;
  if (sandbox.InnerScratch) {
    const std::vector<std::string> scratch =
        InnerScratchArguments(sandbox.Options.SpaceBytes, BoxDirectory);
    command.insert(command.end(), scratch.begin(), scratch.end());
    work = InnerWorkDirectory();
  } else {
    command.insert(command.end(),
                   {"--bind", layout.Work, BoxDirectory, "--bind", layout.Tmp, "/tmp"});
  }
  command.insert(command.end(), {"--ro-bind", layout.Program, work + "/" + layout.ProgramName});
  for (const std::string& name : layout.InputNames) {
    command.insert(command.end(), {"--ro-bind", layout.Input, work + "/" + name});
  }
  for (const std::string& path : layout.ToolPaths) {
    command.insert(command.end(), {"--ro-bind-try", path, path});
  }
  if (!layout.Launcher.empty()) {
    command.insert(command.end(), {"--ro-bind", layout.Launcher, LauncherInBox});
  }
  command.insert(command.end(), {"--chdir", work, "--clearenv"});
  for (const std::string& variable : BoxEnvironment()) {
    const std::size_t equals = variable.find('=');
    command.insert(command.end(),
                   {"--setenv", variable.substr(0, equals), variable.substr(equals + 1)});
  }
  const std::vector<std::string> guards = GuardArguments();
  command.insert(command.end(), guards.begin(), guards.end());
  // The program starts once the tool holds the box's first process (and,
  // with the inner scratch, its namespaces).
  command.insert(command.end(), {"--block-fd", std::to_string(BlockDescriptor)});
  command.insert(command.end(), {"--info-fd", std::to_string(InfoDescriptor), "--"});
  const std::vector<std::string> started =
      LauncherCommand(layout.Launcher.empty() ? "" : LauncherInBox, LauncherDescriptorInBox,
                      program, layout.Arguments);
  command.insert(command.end(), started.begin(), started.end());
  return command;
}

}  // namespace grader::tool
