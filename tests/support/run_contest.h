// The tests of gradkit run on real contest trees under the real sandbox: a
// contest of the example's first test twice, the slots' own users, and
// whether this machine can box a program at all. Header only: it runs the
// gradkit program of the tool's tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/sandbox/cgroup.h"

namespace grader::testing {

// The example's first test, twice, under a time limit of 0.5 s: 9 ticks
// pass, 10 do not.
constexpr std::int32_t LargestPassing = 9;

// A range of users of this test's own, so that tests run at the same time
// never see each other's boxes.
inline unsigned UidBase() {
  return 100000 + static_cast<unsigned>(::getpid() % 5000) * 8192;
}

// The uid of a process, or -1 when it is gone.
inline long ProcessUid(const std::filesystem::path& status) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

// Whether the runner bounds a box's processes here: as root by the slot's
// user, otherwise by a cgroup delegated to the user.
inline bool ProcessesBounded() {
  if (::geteuid() == 0) return true;
  const tool::CgroupSystem cgroups = tool::FindCgroups();
  tool::RemoveCgroupParents(cgroups);
  return cgroups.Kind != tool::CgroupKind::None;
}

// Standard error without the lines naming the weaker limits, which a run
// without root prints first.
inline std::string WithoutWeaker(const std::string& errors) {
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    const std::size_t end = std::min(errors.find('\n', start), errors.size() - 1) + 1;
    const std::string line = errors.substr(start, end - start);
    if (line.rfind("gradkit run: weaker: ", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

// Whether a process runs as one of the slots' users.
inline bool SlotProcessesLeft() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const long uid = ProcessUid(entry.path() / "status");
    if (uid >= UidBase() && uid < UidBase() + 8192) return true;
  }
  return false;
}

// Whether the process `pid` lives (a zombie does not).
inline bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Whether bubblewrap itself boxes a program on this machine, as the user
// gradkit starts it as (the slot's user when root): the machine's answer,
// asked without gradkit, so that a fault of gradkit's box is never taken
// for a machine without one.
inline bool MachineCanBox() {
  if (::access("/usr/bin/bwrap", X_OK) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(UidBase()) != 0 || ::setuid(UidBase()) != 0)) {
      ::_exit(126);
    }
    ::execl("/usr/bin/bwrap", "bwrap", "--unshare-user", "--unshare-pid", "--unshare-net",
            "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--", "/bin/true",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The one case in which a test of the box skips: gradkit said it has no
// sandbox (exit 2 and its line naming bubblewrap) on a machine where
// bubblewrap indeed cannot box a program.
inline bool SandboxMissing(const RunResult& run) {
  const bool said = run.Errors.rfind("gradkit run: bubblewrap ", 0) == 0 ||
                    run.Errors.find("\ngradkit run: bubblewrap ") != std::string::npos;
  return run.ExitCode == 2 && said && !MachineCanBox();
}

// Copies gradkit and its box's launcher under `root`, laid out as installed
// (bin/gradkit, lib/gradkit/box-start), for a run by another user who may
// not reach the build tree. The copy of gradkit.
inline std::filesystem::path CopyGradkit(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_directories(root / "lib" / "gradkit");
  std::filesystem::copy_file(GRADKIT_PROGRAM, root / "bin" / "gradkit");
  std::filesystem::copy_file(BOX_START_PROGRAM, root / "lib" / "gradkit" / "box-start");
  return root / "bin" / "gradkit";
}

// Starts gradkit with `arguments` in `workDir`, in the background, standard
// input and output on /dev/null and standard error into `errors`; with
// `ignoreHangup` it starts with SIGHUP ignored, as under nohup. Its pid.
inline pid_t StartGradkit(const std::vector<std::string>& arguments,
                          const std::filesystem::path& workDir, const std::filesystem::path& errors,
                          bool ignoreHangup = false) {
  std::vector<std::string> copies = {GRADKIT_PROGRAM};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDWR);
    const int caught = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (nothing < 0 || caught < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::dup2(nothing, 0);
    ::dup2(nothing, 1);
    ::dup2(caught, 2);
    if (ignoreHangup) ::signal(SIGHUP, SIG_IGN);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits until `ready` holds or the process `pid` (a child) has ended, which
// it leaves to be reaped; whether `ready` held.
template <typename Ready>
bool WaitUntil(pid_t pid, const Ready& ready) {
  for (;;) {
    if (ready()) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      return ready();
    }
    ::usleep(10000);
  }
}

// Reaps the child `pid`: its exit code (or -1) and signal as a RunResult,
// with the standard error caught in `errors`.
inline RunResult Reap(pid_t pid, const std::filesystem::path& errors) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.Errors = FileBytes(errors);
  return result;
}

class RunContest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path example = SourceDirectory() / "examples" / "contest" / "data";
    WriteBytes(Data() / "verseny.dat", "1\r\nMACSKA\r\n0.5\r\n2\r\n1\r\n50 50\r\n");
    for (const char* test : {"1", "2"}) {
      WriteBytes(Data() / (std::string("MACSKA.be") + test), FileBytes(example / "MACSKA.be1"));
      WriteBytes(Data() / (std::string("MACSKA.ki") + test), FileBytes(example / "MACSKA.ki1"));
    }
    std::filesystem::create_symlink(GraderProgram(), Data() / "macska.exe");
    std::filesystem::create_directories(Contest() / "contestants");
  }

  std::filesystem::path Contest() const { return tree_.Root() / "contest"; }
  std::filesystem::path Data() const { return Contest() / "data"; }
  std::filesystem::path Dir(const std::string& name) const {
    return Contest() / "contestants" / name;
  }
  std::filesystem::path Record(const std::string& name) const {
    return Contest() / "results" / "executions" / "MACSKA" / name / "execution.json";
  }

  void Program(const std::string& name, const std::filesystem::path& program) const {
    std::filesystem::create_directories(Dir(name));
    std::filesystem::copy_file(program, Dir(name) / "MACSKA.exe");
  }
  void Script(const std::string& name, const std::string& body) const {
    WriteBytes(Dir(name) / "MACSKA.exe", "#!/bin/sh\n" + body + "\n");
  }
  // The reference answer, which the grader judges correct.
  std::string Answer() const { return FileBytes(Data() / "MACSKA.ki1"); }
  std::string AnswerScript() const {
    std::string printed;
    for (const char c : Answer())
      printed += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    return "printf '" + printed + "' > macska.ki";
  }

  std::vector<std::string> RunArguments(const std::vector<std::string>& extra, int jobs) const {
    std::vector<std::string> arguments = {
        "run", "contest", "--jobs", std::to_string(jobs), "--uid-base", std::to_string(UidBase())};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  RunResult Run(const std::vector<std::string>& extra = {}, int jobs = 4) const {
    return Gradkit(RunArguments(extra, jobs), tree_.Root());
  }

  // Why this test cannot run gradkit as another user, or empty.
  static std::string NoOtherUser() {
    if (::geteuid() != 0) return "the test becomes another user, which needs root";
    if (!std::filesystem::exists("/usr/bin/setpriv")) return "setpriv(1) is not installed";
    return {};
  }

  // gradkit run as the user nobody, from copies in the tree laid out as
  // installed (the other user may not reach the build tree, under a home
  // directory of mode 0700, say).
  RunResult RunAsUser(std::vector<std::string> extra, unsigned uid = 65534) const {
    const std::filesystem::path grader = Data() / "macska.exe";
    if (std::filesystem::is_symlink(grader)) {
      std::filesystem::remove(grader);
      std::filesystem::copy_file(GraderProgram(), grader);
    }
    const std::filesystem::path installed = tree_.Root() / "bin" / "gradkit";
    const std::string gradkit =
        (std::filesystem::exists(installed) ? installed : CopyGradkit(tree_.Root())).string();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.Root())) {
      if (!entry.is_symlink())
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all,
                                     std::filesystem::perm_options::add);
    }
    std::filesystem::permissions(tree_.Root(), std::filesystem::perms::all,
                                 std::filesystem::perm_options::add);
    const std::string id = std::to_string(uid);
    std::vector<std::string> command = {"setpriv",        "--reuid", id,    "--regid", id,
                                        "--clear-groups", gradkit,   "run", "contest"};
    command.insert(command.end(), extra.begin(), extra.end());
    return RunCommand(command, tree_.Root());
  }

  nlohmann::json ReadRecord(const std::string& name) const {
    return nlohmann::json::parse(FileBytes(Record(name)), nullptr, false);
  }

  TempTree tree_;
};

}  // namespace grader::testing
