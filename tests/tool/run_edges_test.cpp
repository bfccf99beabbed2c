// gradkit run at its edges, on real contest trees: the limits it takes
// when none is given, the slot's own user, an exit code that looks like a
// signal, both output streams against one limit, a stray left by a test
// while the run goes on, and a run started with hang-ups ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The example's two tests have a time limit of 0.5 s: a wall limit of
// 4 x 0.5 + 2 s when none is given.
TEST_F(RunContest, TheWallLimitIsFourTimesTheTimeLimitAndTwoSeconds) {
  Script("anna", AnswerScript());
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const json limits = ReadRecord("anna")["limits"];
  EXPECT_EQ(limits["wall_seconds"], 4.0) << limits.dump();
  EXPECT_EQ(limits["time_limit_seconds"], 0.5);
  EXPECT_EQ(limits["cpu_kill_seconds"], 1.0);
}

// The first slot that no run holds now, which a run started next takes
// first: root's slots are locked in /run/gradkit.
int FirstFreeSlot() {
  for (int index = 0; index < 4096; ++index) {
    const std::string path = "/run/gradkit/slot-" + std::to_string(index) + ".lock";
    const int handle = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (handle < 0) return index;  // never made
    const bool free = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    ::close(handle);
    if (free) return index;
  }
  return 0;
}

// As root each slot runs as a user of its own, the one its record names:
// never a user that /etc/passwd names, even where --uid-base starts at one.
TEST_F(RunContest, ASlotRunsAsItsOwnUserWhichTheRecordNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs the slots as users of their own";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid < 1000) {
    GTEST_SKIP() << "no account nobody with a uid of 1000 or more to start --uid-base at";
  }
  const unsigned taken = nobody->pw_uid;
  // The range starts so that the slot taken first would be nobody's.
  const unsigned base = taken - std::min(static_cast<unsigned>(FirstFreeSlot()), taken - 1000);
  for (const std::string name : {"anna", "bence", "csaba"}) Script(name, "id -u > macska.ki");
  const RunResult run =
      Gradkit({"run", "contest", "--jobs", "3", "--uid-base", std::to_string(base)}, tree_.Root());
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  for (const std::string name : {"anna", "bence", "csaba"}) {
    const json uid = ReadRecord(name)["sandbox"]["uid"];
    ASSERT_TRUE(uid.is_number_unsigned()) << name << ": " << uid.dump();
    const unsigned user = uid.get<unsigned>();
    EXPECT_NE(user, taken) << name;
    EXPECT_GE(user, base) << name;
    EXPECT_EQ(::getpwuid(user), nullptr) << name << ": " << user;
    // The program saw itself run as that user.
    EXPECT_EQ(FileBytes(Dir(name) / "MACSKA.ki1"), std::to_string(user) + "\n") << name;
  }
}

// How a program ended, in and out of the box: an exit code of 128 or more
// is an exit code, not a signal, unless a signal ended the program.
TEST_F(RunContest, AnExitCodeOf128IsNoSignal) {
  struct Case {
    std::string Name;
    std::string Body;
    json ExitCode;
    json Signal;
    int Status;
  };
  const Case cases[] = {
      {"exit128", "exit 128", 128, nullptr, 1},
      {"exit127", "exit 127", 127, nullptr, 1},
      {"exit1", "exit 1", 1, nullptr, 1},
      {"term", "kill -TERM $$", nullptr, SIGTERM, 2},
      {"abort", "kill -ABRT $$", nullptr, SIGABRT, 2},
  };
  for (const Case& test : cases) Script(test.Name, test.Body);
  for (const bool boxed : {true, false}) {
    const RunResult run = boxed ? Run() : Run({"--no-sandbox"});
    if (boxed && SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    for (const Case& test : cases) {
      const json first = ReadRecord(test.Name)["tests"][0];
      EXPECT_EQ(first["exit_code"], test.ExitCode) << test.Name << boxed << ": " << first.dump();
      EXPECT_EQ(first["signal"], test.Signal) << test.Name << boxed << ": " << first.dump();
      EXPECT_EQ(first["status"], test.Status) << test.Name << boxed;
      EXPECT_EQ(FileBytes(Dir(test.Name) / "MACSKA.st1").substr(4),
                TimeRecord(0, test.Status).substr(4))
          << test.Name << boxed;
    }
  }
}

// Standard output and standard error count together against the output
// limit: neither alone is over it here, both are.
TEST_F(RunContest, BothOutputStreamsCountAgainstOneLimit) {
  // Each writes 600000 bytes, of the 1 MiB limit, on the streams it names.
  Program("both", HOSTILE_both_streams);
  Program("stdout", HOSTILE_stdout_half);
  Program("stderr", HOSTILE_stderr_half);
  const RunResult run = Run({"--output-limit", "1", "--wall-limit", "2"});
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const std::pair<std::string, std::string> ends[] = {
      {"both", "output"}, {"stdout", "wall"}, {"stderr", "wall"}};
  for (const auto& [name, end] : ends) {
    const json first = ReadRecord(name)["tests"][0];
    EXPECT_EQ(first["killed_by"], end) << name << ": " << first.dump();
    EXPECT_EQ(first["status"], end == "output" ? 6 : 4) << name;
  }
}

// Output over the limit still in the pipe when the program has ended is
// over the limit: without the box the program's end may come before the
// tool has read it, so several contestants give it the chance.
TEST_F(RunContest, OutputLeftOverTheLimitAtTheEndIsOverIt) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (const std::string& name : names) Program(name, HOSTILE_flood_and_end);
  for (const bool boxed : {false, true}) {
    std::vector<std::string> arguments = {"--output-limit", "0.5", "--wall-limit", "20"};
    if (!boxed) arguments.insert(arguments.begin(), "--no-sandbox");
    const RunResult run = Run(arguments);
    if (boxed && SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    for (const std::string& name : names) {
      const json record = ReadRecord(name);
      for (const json& test : record["tests"]) {
        EXPECT_EQ(test["killed_by"], "output") << name << boxed << ": " << test.dump();
        EXPECT_EQ(test["status"], 6) << name << boxed;
      }
    }
  }
}

// A run started with SIGHUP ignored (under nohup) keeps ignoring it, and
// goes on to the end; one that was not so started ends by it.
TEST_F(RunContest, ARunStartedWithHangUpsIgnoredIgnoresThem) {
  const fs::path started = tree_.Root() / "started";
  const fs::path go = tree_.Root() / "go";
  // Without the box, so that the program sees the test's tree: it waits
  // for the word to go, and the next test finds it given.
  Script("anna", "touch '" + started.string() + "'; while [ ! -e '" + go.string() +
                     "' ]; do sleep 0.01; done; " + AnswerScript());
  for (const bool ignored : {true, false}) {
    fs::remove(started);
    fs::remove(go);
    const fs::path errors = tree_.Root() / "errors";
    const pid_t tool =
        StartGradkit(RunArguments({"--no-sandbox"}, 1), tree_.Root(), errors, ignored);
    ASSERT_GT(tool, 0);
    const bool running = WaitUntil(tool, [&] { return fs::exists(started); });
    ::kill(tool, SIGHUP);
    // Given to the tool (or dropped) once it is no longer pending there.
    const auto pending = [&] {
      std::ifstream status("/proc/" + std::to_string(tool) + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("ShdPnd:", 0) == 0)
          return (std::stoull(line.substr(7), nullptr, 16) & 1) != 0;
      }
      return false;
    };
    WaitUntil(tool, [&] { return !pending(); });
    WriteBytes(go, "");
    const RunResult run = Reap(tool, errors);
    ASSERT_TRUE(running) << run.Errors;
    if (ignored) {
      EXPECT_EQ(run.ExitCode, 0) << run.Signal << run.Errors;
      EXPECT_EQ(ReadRecord("anna")["complete"], true);
      EXPECT_EQ(FileBytes(Dir("anna") / "MACSKA.ki2"), Answer());
    } else {
      EXPECT_EQ(run.Signal, SIGHUP) << run.ExitCode << run.Errors;
      EXPECT_EQ(ReadRecord("anna")["complete"], false);
    }
  }
}

// A process that a test leaves behind (a daemon) is ended while the run
// goes on, not only at its end: the next test waits for it to be gone.
// Without root there is no cgroup to end it with its test, so only the
// tool's own watch over its strays does.
TEST_F(RunContest, AStrayIsEndedWhileTheRunGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test becomes another user, which needs root";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv(1) is not installed";
  const fs::path daemon = tree_.Root() / "daemon";
  // Test 1 leaves the daemon; test 2 answers once it is gone.
  Script("anna", "if [ -e '" + daemon.string() + "' ]; then\n" + "  while kill -0 \"$(cat '" +
                     daemon.string() + "')\" 2>/dev/null; do sleep 0.01; done\n" + "else\n" +
                     "  setsid sh -c 'echo $$ > " + daemon.string() + ".new; mv " +
                     daemon.string() + ".new " + daemon.string() + "; exec sleep 1000' &\n" +
                     "  while [ ! -e '" + daemon.string() + "' ]; do sleep 0.01; done\n" + "fi\n" +
                     AnswerScript());
  // The other user may not reach the build tree: the grader and gradkit
  // run from copies in the tree.
  fs::remove(Data() / "macska.exe");
  fs::copy_file(GraderProgram(), Data() / "macska.exe");
  const std::string gradkit = CopyGradkit(tree_.Root()).string();
  for (const auto& entry : fs::recursive_directory_iterator(tree_.Root())) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(tree_.Root(), fs::perms::all, fs::perm_options::add);
  const RunResult run = RunCommand({"setpriv", "--reuid", "65534", "--regid", "65534",
                                    "--clear-groups", gradkit, "run", "contest", "--no-sandbox"},
                                   tree_.Root());
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  ASSERT_NE(run.Errors.find("weaker: cgroup: none"), std::string::npos) << run.Errors;
  const json record = ReadRecord("anna");
  EXPECT_EQ(record["tests"][0]["killed_by"], nullptr) << record.dump();
  EXPECT_EQ(record["tests"][1]["killed_by"], nullptr) << record["tests"][1].dump();
  EXPECT_EQ(FileBytes(Dir("anna") / "MACSKA.ki2"), Answer());
  const pid_t left = std::stoi(FileBytes(daemon));
  EXPECT_FALSE(Alive(left));
  if (Alive(left)) ::kill(left, SIGKILL);
}

}  // namespace
}  // namespace grader::testing
