#include "tool/sandbox/sandbox.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>

#include "tool/sandbox/box_start.h"
#include "tool/sandbox/reclaim.h"
#include "tool/system/process.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// The packaged program, never one found on PATH.
constexpr const char* BubblewrapPath = "/usr/bin/bwrap";
constexpr std::array<int, 3> OldestVersion = {0, 5, 0};  // --clearenv and --info-fd

// Runs `command` with its output caught; the exit code, or -1.
int Capture(const std::vector<std::string>& command, std::string& output,
            std::optional<unsigned> user) {
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ProcessLaunch launch;
  launch.Argv = command;
  launch.Directory = "/";
  launch.Environment = BoxEnvironment();
  launch.User = user;
  launch.Passed = {nothing};  // for the box's information descriptor
  const ProcessOutcome outcome = RunProcess(launch);
  ::close(nothing);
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

}  // namespace

std::vector<std::string> BoxEnvironment() {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C"};
}

Sandbox SetUpSandbox(const SandboxOptions& options) {
  Sandbox sandbox;
  sandbox.Options = options;
  if (!ReadLauncher(sandbox.Launcher, sandbox.Missing)) return sandbox;
  sandbox.Root = ::geteuid() == 0;
  if (sandbox.Root) {
    sandbox.Cgroups = FindCgroups();
    sandbox.BoundedScratch = CanMountScratch();
  }
  if (sandbox.Cgroups.Kind == CgroupKind::None) {
    sandbox.Weaker.push_back(
        "cgroup: none, so processor time is that of the reaped processes, memory is bounded by "
        "the address space of each process, and processes only by the user's process limit");
  }
  if (!sandbox.Root) {
    sandbox.Weaker.push_back("uid: the caller's own for every slot, not one per slot");
  }
  if (!sandbox.BoundedScratch) {
    sandbox.Weaker.push_back(
        "space: the box's files are bounded by the file-size limit of each file, not in all");
  }
  if (options.NoSandbox) {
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
    sandbox.Missing = "bubblewrap " + sandbox.Version + " is too old (0.5.0 or later is needed)";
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
  BoxLayout layout{tmp, tmp, "/usr/bin/true", "true", "/dev/null", {}, {}, {}};
  output.clear();
  const int code = Capture(BoxCommand(sandbox, layout), output,
                           sandbox.Root ? std::optional<unsigned>(options.UidBase) : std::nullopt);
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
    return LauncherCommand(layout.Launcher, LauncherDescriptorOutside,
                           layout.Work + "/" + layout.ProgramName, layout.Arguments);
  }
  const std::string program = "./" + layout.ProgramName;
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
                                 "/dev", "--proc", "/proc", "--bind", layout.Work, BoxDirectory,
                                 "--bind", layout.Tmp, "/tmp", "--ro-bind", layout.Program,
                                 std::string(BoxDirectory) + "/" + layout.ProgramName});
  for (const std::string& name : layout.InputNames) {
    command.insert(command.end(),
                   {"--ro-bind", layout.Input, std::string(BoxDirectory) + "/" + name});
  }
  if (!layout.Launcher.empty()) {
    command.insert(command.end(), {"--ro-bind", layout.Launcher, LauncherInBox});
  }
  command.insert(command.end(), {"--chdir", BoxDirectory, "--clearenv"});
  for (const std::string& variable : BoxEnvironment()) {
    const std::size_t equals = variable.find('=');
    command.insert(command.end(),
                   {"--setenv", variable.substr(0, equals), variable.substr(equals + 1)});
  }
  command.insert(command.end(), {"--info-fd", "3", "--"});
  const std::vector<std::string> started =
      LauncherCommand(layout.Launcher.empty() ? "" : LauncherInBox, LauncherDescriptorInBox,
                      program, layout.Arguments);
  command.insert(command.end(), started.begin(), started.end());
  return command;
}

}  // namespace grader::tool
