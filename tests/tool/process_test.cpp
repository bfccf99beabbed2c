// The tool's process layer on real programs: arguments, environment,
// working directory and descriptors 0-2 as asked, and every way a run ends.
#include "tool/system/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using tool::ProcessLaunch;
using tool::ProcessStream;
using tool::RunProcess;

ProcessLaunch Shell(const std::string& script, const fs::path& directory) {
  ProcessLaunch launch;
  launch.Argv = {"/bin/sh", "-c", script, "zero", "one two"};
  launch.Directory = directory;
  return launch;
}

TEST(Process, PassesArgumentsEnvironmentAndDirectory) {
  TempTree tree;
  fs::create_directories(tree.Work());
  ProcessLaunch launch = Shell("echo \"$0|$1|$#|$GIVEN|${HOME-unset}\"; pwd", tree.Work());
  launch.Environment = std::vector<std::string>{"GIVEN=yes"};
  const auto outcome = RunProcess(launch);
  ASSERT_TRUE(outcome.Started) << outcome.StartError;
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Output,
            "zero|one two|1|yes|unset\n" + fs::canonical(tree.Work()).string() + "\n");
}

TEST(Process, LeadsTheStandardDescriptorsWhereAsked) {
  TempTree tree;
  tree.Write("work/in.txt", "from a file\n");
  ProcessLaunch launch = Shell("cat; echo to errors >&2; exit 3", tree.Work());
  launch.Input = {ProcessStream::Kind::ReadFile, tree.Work() / "in.txt", -1};
  launch.Output = {ProcessStream::Kind::WriteFile, tree.Work() / "out.txt", -1};
  launch.Errors = {ProcessStream::Kind::Capture, {}, -1};
  const auto outcome = RunProcess(launch);
  EXPECT_EQ(outcome.ExitCode, 3);
  EXPECT_EQ(tree.Read("work/out.txt"), "from a file\n");
  EXPECT_EQ(outcome.Output, "");
  EXPECT_EQ(outcome.Errors, "to errors\n");

  // An output file that is a symbolic link is not followed.
  fs::create_symlink(tree.Work() / "in.txt", tree.Work() / "link.txt");
  launch.Output = {ProcessStream::Kind::WriteFile, tree.Work() / "link.txt", -1};
  const auto refused = RunProcess(launch);
  EXPECT_FALSE(refused.Started);
  EXPECT_NE(refused.StartError.find("link.txt"), std::string::npos) << refused.StartError;
  EXPECT_EQ(tree.Read("work/in.txt"), "from a file\n");
}

TEST(Process, ReportsEveryEnd) {
  TempTree tree;
  fs::create_directories(tree.Work());
  fs::create_directory_symlink(tree.Work(), tree.Root() / "linked");
  struct Case {
    std::string Script;
    fs::path Directory;
    double Timeout;
    bool Started;
    bool TimedOut;
    int Signal;
    int ExitCode;
  };
  const Case cases[] = {
      {"exit 7", tree.Work(), 0, true, false, 0, 7},
      {"kill -TERM $$", tree.Work(), 0, true, false, 15, -1},
      {"exec sleep 30", tree.Work(), 0.05, true, true, 9, -1},
      {"exit 0", tree.Root() / "linked", 0, false, false, 0, -1},
      {"exit 0", tree.Root() / "missing", 0, false, false, 0, -1},
  };
  for (const Case& test : cases) {
    ProcessLaunch launch = Shell(test.Script, test.Directory);
    launch.TimeoutSeconds = test.Timeout;
    const auto outcome = RunProcess(launch);
    EXPECT_EQ(outcome.Started, test.Started) << test.Script << " " << outcome.StartError;
    EXPECT_EQ(outcome.TimedOut, test.TimedOut) << test.Script;
    EXPECT_EQ(outcome.Signal, test.Signal) << test.Script;
    EXPECT_EQ(outcome.ExitCode, test.ExitCode) << test.Script;
    if (!test.Started) {
      EXPECT_EQ(outcome.StartError.rfind("working directory: ", 0), 0u) << outcome.StartError;
    }
  }
  ProcessLaunch missing = Shell("", tree.Work());
  missing.Argv = {(tree.Root() / "no-such-program").string()};
  EXPECT_EQ(RunProcess(missing).StartError, "No such file or directory");
}

// One line of /proc/<pid>/status, without its name.
std::string StatusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

// A grader's run starts without a copy of the tool's memory, a run in the
// sandbox by a fork that sets its limits: both must leave the program alike.
TEST(Process, EveryWayOfStartingLeavesTheProgramAlike) {
  TempTree tree;
  fs::create_directories(tree.Work());
  // What the tool itself has that no program may inherit: an ignored signal,
  // a blocked one, and a descriptor that stays open across exec.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  sigset_t blocked;
  sigset_t mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &mask);
  const int inherited = ::dup(1);

  const auto run = [&](bool forked, const std::vector<std::string>& argv) {
    ProcessLaunch launch;
    launch.Argv = argv;
    launch.Directory = tree.Work();
    if (forked) launch.Limits.push_back({RLIMIT_CORE, 0, 0});
    const auto outcome = RunProcess(launch);
    EXPECT_TRUE(outcome.Started) << outcome.StartError;
    EXPECT_EQ(outcome.ExitCode, 0) << argv.back();
    return outcome.Output;
  };
  for (const bool forked : {false, true}) {
    SCOPED_TRACE(forked ? "forked" : "spawned");
    const std::string status = run(forked, {"/bin/cat", "/proc/self/status"});
    EXPECT_EQ(StatusField(status, "SigBlk"), "0000000000000000");
    const unsigned long ignored = std::stoul(StatusField(status, "SigIgn"), nullptr, 16);
    EXPECT_EQ(ignored & (1UL << (SIGPIPE - 1)), 0UL) << StatusField(status, "SigIgn");
    // A group of its own: its process group is its pid.
    std::istringstream stat(run(forked, {"/bin/cat", "/proc/self/stat"}));
    std::string pid, name, state, parent, group;
    stat >> pid >> name >> state >> parent >> group;
    EXPECT_EQ(group, pid);
    // 0, 1 and 2, and the listing's own handle.
    EXPECT_EQ(run(forked, {"/bin/ls", "/proc/self/fd"}), "0\n1\n2\n3\n");
    EXPECT_EQ(run(forked, {"/bin/pwd"}), fs::canonical(tree.Work()).string() + "\n");
  }
  ::close(inherited);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace grader::testing
