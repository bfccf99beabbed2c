// gradkit run's records under faults on purpose, on real contest trees with
// the real sandbox: earlier files kept in generations, a kill and a full
// disk part way, two runs of a job at once, a box that does not start, a
// program never run, what a killed run leaves, and sparse answers.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A range of users of this test's own, above those of the other runner
// tests, so that none sees another's boxes.
unsigned UidBase() {
  return 50000000 + static_cast<unsigned>(::getpid() % 4000) * 8192;
}

class RunRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path example = SourceDirectory() / "examples" / "contest" / "data";
    WriteBytes(Data() / "verseny.dat", "1\r\nMACSKA\r\n0.5\r\n2\r\n1\r\n50 50\r\n");
    for (const char* test : {"1", "2"}) {
      WriteBytes(Data() / (std::string("MACSKA.be") + test), FileBytes(example / "MACSKA.be1"));
      WriteBytes(Data() / (std::string("MACSKA.ki") + test), FileBytes(example / "MACSKA.ki1"));
    }
    fs::create_symlink(GraderProgram(), Data() / "macska.exe");
    fs::create_directories(Contest() / "contestants");
  }

  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Data() const { return Contest() / "data"; }
  fs::path Dir(const std::string& name) const { return Contest() / "contestants" / name; }
  fs::path Job(const std::string& name) const {
    return Contest() / "results" / "executions" / "MACSKA" / name;
  }
  json Record(const std::string& name) const {
    return json::parse(FileBytes(Job(name) / "execution.json"), nullptr, false);
  }

  std::string Answer() const { return FileBytes(Data() / "MACSKA.ki1"); }
  // A program that writes the reference answer, which scores 100.
  void Answering(const std::string& name) const {
    std::string printed;
    for (const char c : Answer()) {
      printed += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    }
    WriteBytes(Dir(name) / "MACSKA.exe", "#!/bin/sh\nprintf '" + printed + "' > macska.ki\n");
  }
  void Script(const std::string& name, const std::string& body) const {
    WriteBytes(Dir(name) / "MACSKA.exe", "#!/bin/sh\n" + body + "\n");
  }

  std::vector<std::string> RunArguments(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"run", "contest", "--uid-base",
                                          std::to_string(UidBase())};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  RunResult Run(std::vector<std::string> extra = {},
                std::vector<std::string> environment = {}) const {
    return Gradkit(RunArguments(std::move(extra)), tree_.Root(), std::move(environment));
  }
  RunResult Grade(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"grade", "contest"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Gradkit(arguments, tree_.Root());
  }
  // The contestant's task in the report.
  json Reported(const std::string& name) const {
    const json report =
        json::parse(FileBytes(Contest() / "results" / "report" / "results.json"), nullptr, false);
    for (const json& contestant : report["contestants"]) {
      if (contestant["name"] == name) return contestant["tasks"][0];
    }
    return {};
  }

  static bool SandboxMissing(const RunResult& run) {
    return run.ExitCode == 2 && run.Errors.find("bubblewrap") != std::string::npos;
  }

  // A shell command line of gradkit run with `extra` arguments.
  std::string RunLine(const std::string& extra) const {
    return "'" + std::string(GRADKIT_PROGRAM) + "' run contest --uid-base " +
           std::to_string(UidBase()) + " " + extra;
  }

  TempTree tree_;
};

// The files a contestant handed in, in any case of the task's names.
const std::pair<std::string, std::string> HandedIn[] = {
    {"MACSKA.ki1", "handed in 1\r\n"},
    {"macska.KI2", "handed in 2\r\n"},
    {"MACSKA.st1", std::string("\x05\0\0\0\0\0\0\0", 8)},
    {"MACSKA.ste", "a time record of another test"},
};

void HandIn(const fs::path& directory) {
  for (const auto& [name, bytes] : HandedIn) WriteBytes(directory / name, bytes);
}

// Each run's earlier files go to a generation of their own: what was handed
// in stays in old/1, whatever runs come after.
TEST_F(RunRecords, KeepsEveryGenerationOfEarlierFiles) {
  Answering("anna");
  HandIn(Dir("anna"));
  for (int run = 1; run <= 3; ++run) {
    const RunResult result = Run();
    if (SandboxMissing(result)) GTEST_SKIP() << "no sandbox here: " << result.Errors;
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    // A mark on what this run left, so that each generation shows whose it is.
    if (run < 3) WriteBytes(Dir("anna") / "MACSKA.st2", TimeRecord(run));
  }
  std::map<std::string, std::string> first;
  for (const auto& [name, bytes] : HandedIn) first[name] = bytes;
  EXPECT_EQ(TreeBytes(Job("anna") / "old" / "1"), first);
  for (const char* generation : {"2", "3"}) {
    const auto files = TreeBytes(Job("anna") / "old" / generation);
    EXPECT_EQ(files.size(), 4u) << generation;
    EXPECT_EQ(files.at("MACSKA.ki1"), Answer()) << generation;
  }
  EXPECT_EQ(FileBytes(Job("anna") / "old" / "3" / "MACSKA.st2"), TimeRecord(2));
  EXPECT_FALSE(fs::exists(Job("anna") / "old" / "4"));
  const json record = Record("anna");
  EXPECT_EQ(record["format"], "gradkit-execution-2");
  EXPECT_EQ(record["earlier"], json::parse(R"({"generation": 3, "directory": "old/3",
                            "files": ["MACSKA.ki1", "MACSKA.ki2", "MACSKA.st1", "MACSKA.st2"]})"));
  EXPECT_EQ(Grade().ExitCode, 0);
  EXPECT_EQ(Reported("anna")["score"], 100);
}

// A run killed while it moves the earlier files has recorded the move
// first: grade refuses the job, and the next run finishes that move.
TEST_F(RunRecords, AKillWhileMovingIsFinishedByTheNextRun) {
  Answering("anna");
  HandIn(Dir("anna"));
  const RunResult killed = Run({}, {"GRADKIT_TEST_STOP_AT=earlier-file-moved"});
  if (SandboxMissing(killed)) GTEST_SKIP() << "no sandbox here: " << killed.Errors;
  ASSERT_EQ(killed.ExitCode, -1) << killed.Errors;  // killed by SIGKILL
  const json record = Record("anna");
  EXPECT_EQ(record["complete"], false);
  EXPECT_EQ(record["earlier"]["files"].size(), 4u);
  EXPECT_EQ(Entries(Job("anna") / "old" / "1").size(), 1u);  // one moved before the kill

  const RunResult refused = Grade();
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(Reported("anna")["run"], "run incomplete");
  EXPECT_EQ(Reported("anna")["score"], nullptr);

  const RunResult again = Run();
  ASSERT_EQ(again.ExitCode, 0) << again.Errors;
  std::map<std::string, std::string> first;
  for (const auto& [name, bytes] : HandedIn) first[name] = bytes;
  EXPECT_EQ(TreeBytes(Job("anna") / "old" / "1"), first);
  EXPECT_FALSE(fs::exists(Job("anna") / "old" / "2"));
  EXPECT_EQ(Grade().ExitCode, 0);
  EXPECT_EQ(Reported("anna")["score"], 100);
}

// OUT on a file system too small for the earlier files: the run fails part
// way, the record it wrote first says so, and nothing is scored until a
// run with room finishes the move.
TEST_F(RunRecords, AFullOutLeavesTheRunIncomplete) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  Answering("anna");
  const std::string big(20000, 'x');
  const char* names[] = {"MACSKA.ki1", "MACSKA.ki2", "MACSKA.ki3", "MACSKA.st1", "MACSKA.st2"};
  for (const char* name : names) WriteBytes(Dir("anna") / name, big + name);
  const fs::path out = Contest() / "results";
  fs::create_directories(out);
  if (::mount("gradkit-test", out.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path Point;
    ~Unmount() { ::umount2(Point.c_str(), MNT_DETACH); }
  } unmount{out};

  const RunResult full = Run();
  if (SandboxMissing(full)) GTEST_SKIP() << "no sandbox here: " << full.Errors;
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_NE(full.Errors.find("anna\tMACSKA: an earlier output cannot be moved away: "),
            std::string::npos)
      << full.Errors;
  EXPECT_EQ(Record("anna")["complete"], false);
  EXPECT_EQ(Record("anna")["earlier"]["files"].size(), 5u);

  // With room for the report again, grade still refuses the job.
  ASSERT_EQ(::mount("gradkit-test", out.c_str(), "tmpfs", MS_REMOUNT, "size=4m"), 0)
      << std::strerror(errno);
  const RunResult refused = Grade();
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(Reported("anna")["run"], "run incomplete");
  EXPECT_EQ(Reported("anna")["score"], nullptr);

  const RunResult roomy = Run();
  ASSERT_EQ(roomy.ExitCode, 0) << roomy.Errors;
  for (const char* name : names) {
    EXPECT_EQ(FileBytes(Job("anna") / "old" / "1" / name), big + name) << name;
  }
  EXPECT_FALSE(fs::exists(Job("anna") / "old" / "2"));
  EXPECT_EQ(Grade().ExitCode, 0);
  EXPECT_EQ(Reported("anna")["score"], 100);
}

// Two runs of one job at once: the second skips it, naming the first; a
// grade meanwhile refuses it.
TEST_F(RunRecords, OneRunOfAJobAtATime) {
  fs::create_directories(Dir("sleeper"));
  fs::copy_file(HOSTILE_sleeper, Dir("sleeper") / "MACSKA.exe");
  const std::string lock = (Job("sleeper") / "lock").string();
  const RunResult run =
      RunCommand({"sh", "-c",
                  RunLine("--wall-limit 60") + " 2>first.err & first=$!\n" + "while [ ! -s '" +
                      lock + "' ] && kill -0 $first 2>/dev/null; do sleep 0.05; done\n" +
                      RunLine("") + " 2>second.err; echo \"second: $?\"\n" + "'" + GRADKIT_PROGRAM +
                      "' grade contest >/dev/null 2>grade.err; echo \"grade: $?\"\n" +
                      "echo \"first: $first\"; kill -TERM $first; wait $first"},
                 tree_.Root());
  const std::string firstErrors = FileBytes(tree_.Root() / "first.err");
  if (!MachineCanBox()) GTEST_SKIP() << "bubblewrap cannot box here: " << firstErrors;
  const std::size_t at = run.Console.find("first: ");
  ASSERT_NE(at, std::string::npos) << run.Console;
  const std::string pid = run.Console.substr(at + 7, run.Console.find('\n', at) - at - 7);
  // The second run's summary, then the exit codes.
  EXPECT_EQ(run.Console.substr(0, at),
            "How the runs ended:\n  sleeper  MACSKA  not run\nsecond: 1\ngrade: 1\n");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string holder = std::string("host ") + host + ", pid " + pid;
  EXPECT_NE(FileBytes(tree_.Root() / "second.err")
                .find("sleeper\tMACSKA: skipped: it is being run now by " + holder + "\n"),
            std::string::npos)
      << FileBytes(tree_.Root() / "second.err");
  EXPECT_NE(FileBytes(tree_.Root() / "grade.err")
                .find("sleeper\tMACSKA: run incomplete; it is being run now by " + holder),
            std::string::npos)
      << FileBytes(tree_.Root() / "grade.err");
  // Once the first has ended, the lock is free again.
  EXPECT_EQ(Run({"--wall-limit", "0.1"}).ExitCode, 0);
}

// A box that does not start is tried three more times; when it never
// starts the job's record stays incomplete and nothing is scored.
TEST_F(RunRecords, ABoxThatDoesNotStartIsTheRunnersFailure) {
  Answering("anna");
  const RunResult late = Run({}, {"GRADKIT_TEST_BOX_FAILS=3"});
  if (SandboxMissing(late)) GTEST_SKIP() << "no sandbox here: " << late.Errors;
  EXPECT_EQ(late.ExitCode, 0) << late.Errors;
  EXPECT_EQ(Record("anna")["complete"], true);
  EXPECT_EQ(Record("anna")["tests"].size(), 2u);

  const RunResult never = Run({}, {"GRADKIT_TEST_BOX_FAILS=4"});
  EXPECT_EQ(never.ExitCode, 1);
  EXPECT_NE(never.Errors.find("programs that could not be run:\n  anna\tMACSKA: test 1: the box "
                              "cannot start: bubblewrap: Creating new namespace failed"),
            std::string::npos)
      << never.Errors;
  EXPECT_EQ(Record("anna")["complete"], false);
  EXPECT_EQ(Grade().ExitCode, 1);
  EXPECT_EQ(Reported("anna")["run"], "run incomplete");
  EXPECT_EQ(Reported("anna")["score"], nullptr);
}

// A slot whose user has processes running (someone else's, or left by a
// killed run) is passed over.
TEST_F(RunRecords, ASlotUserWithProcessesIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a process as the slot's user needs root";
  Answering("anna");
  const unsigned uid = UidBase();  // of this process, not of the child
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t busy = ::fork();
  ASSERT_GE(busy, 0);
  if (busy == 0) {
    ::close(ready[0]);
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(1);
    }
    ::close(ready[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 0);  // the child is the slot's user now
  ::close(ready[0]);
  const RunResult run = Run({"--jobs", "1"});
  ::kill(busy, SIGKILL);
  ::waitpid(busy, nullptr, 0);
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  // The next slot free here (slots are shared with other runs on the host).
  EXPECT_NE(Record("anna")["sandbox"]["uid"], uid);
  EXPECT_GT(Record("anna")["sandbox"]["uid"], uid);
}

// Where the task's programs are run here, a program with no record of its
// own (its shard never started, say) is "not run", never a silent zero;
// --outputs-elsewhere takes its files as they are.
TEST_F(RunRecords, AProgramWithoutARecordIsNotRun) {
  Answering("anna");
  Answering("bence");
  WriteBytes(Dir("csaba") / "MACSKA.exe", "no program at all\r\n");
  // Of three shards only the first ran: anna's.
  const RunResult one = Run({"--shard", "0/3"});
  if (SandboxMissing(one)) GTEST_SKIP() << "no sandbox here: " << one.Errors;
  ASSERT_EQ(one.ExitCode, 0) << one.Errors;
  // bence's outputs, as another runner could have left them.
  for (const char* test : {"1", "2"}) {
    WriteBytes(Dir("bence") / (std::string("MACSKA.ki") + test), Answer());
    WriteBytes(Dir("bence") / (std::string("MACSKA.st") + test), TimeRecord(1));
  }
  const RunResult grade = Grade();
  EXPECT_EQ(grade.ExitCode, 1);
  EXPECT_NE(grade.Errors.find("bence\tMACSKA: not run; the program has no execution record"),
            std::string::npos)
      << grade.Errors;
  const std::string scores = FileBytes(Contest() / "results" / "report" / "scores.csv");
  EXPECT_NE(scores.find("\n2,bence,,0,\"MACSKA: not run; "), std::string::npos) << scores;
  EXPECT_EQ(Reported("anna")["score"], 100);
  EXPECT_NE(Reported("csaba")["run"], "not run");  // a file the runner never starts
  EXPECT_EQ(Gradkit({"report", "contest"}, tree_.Root()).ExitCode, 1);
  EXPECT_EQ(Reported("bence")["run"], "not run");

  EXPECT_EQ(Grade({"--outputs-elsewhere", "macska"}).ExitCode, 0);
  EXPECT_EQ(Reported("bence")["score"], 100);
  EXPECT_EQ(Gradkit({"report", "contest", "--outputs-elsewhere", "MACSKA"}, tree_.Root()).ExitCode,
            0);
  EXPECT_EQ(Reported("bence")["score"], 100);
}

// A run of the job while its grader runs: the grade made of the files
// before is not taken.
TEST_F(RunRecords, ARunWhileTheJobIsGradedIsNotTaken) {
  Answering("anna");
  const RunResult first = Run();
  if (SandboxMissing(first)) GTEST_SKIP() << "no sandbox here: " << first.Errors;
  ASSERT_EQ(first.ExitCode, 0) << first.Errors;
  // A grader that runs the job again before it writes full marks.
  fs::remove(Data() / "macska.exe");
  WriteScriptGrader(Data() / "macska.exe",
                    RunLine("--one anna MACSKA >/dev/null 2>&1")
                            .replace(RunLine("").find("contest"), 7, Contest().string()) +
                        "\nprintf '  1  1\\r\\n 1.1 HELYES\\r\\n 1.2 HELYES\\r\\n0 0\\r\\n' "
                        "> MACSKA.grd");
  const RunResult grade = Grade();
  EXPECT_EQ(grade.ExitCode, 1);
  EXPECT_NE(grade.Errors.find("anna\tMACSKA: run incomplete; the program was run again while it "
                              "was graded"),
            std::string::npos)
      << grade.Errors;
  EXPECT_EQ(Reported("anna")["score"], nullptr);
}

// A record of the first format (no earlier files) is still read.
TEST_F(RunRecords, ARecordOfTheFirstFormatIsStillRead) {
  Answering("anna");
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  json record = Record("anna");
  record["format"] = "gradkit-execution-1";
  record.erase("earlier");
  WriteBytes(Job("anna") / "execution.json", record.dump(2));
  EXPECT_EQ(Grade().ExitCode, 0);
  EXPECT_EQ(Reported("anna")["score"], 100);
}

// The cgroup directories named after `pid` in every cgroup hierarchy.
std::vector<fs::path> CgroupsOf(const std::string& pid) {
  std::vector<fs::path> found;
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest;
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    if (type != "cgroup" && type != "cgroup2") continue;
    std::error_code error;
    if (fs::exists(fs::path(point) / ("gradkit-" + pid), error)) {
      found.push_back(fs::path(point) / ("gradkit-" + pid));
    }
  }
  return found;
}

// What a run of process `pid` has in /tmp and the mount table.
std::vector<std::string> ScratchOf(const std::string& pid) {
  std::vector<std::string> found;
  for (const char* kind : {"run", "check", "probes"}) {
    const std::string prefix = std::string("gradkit-") + kind + "-" + pid + "-";
    for (const auto& entry : fs::directory_iterator("/tmp")) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) {
        found.push_back(entry.path().string());
      }
    }
  }
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.find(" /tmp/gradkit-run-" + pid + "-") != std::string::npos) {
      found.push_back("mount: " + line);
    }
  }
  return found;
}

// A run killed outright leaves its scratch mounts, directories and
// cgroups; the next --check-sandbox (and run) removes them. A run that ends
// leaves nothing of its own.
TEST_F(RunRecords, WhatAKilledRunLeftIsReclaimed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the scratch mounts and cgroups are made only as root";
  fs::create_directories(Dir("sleeper"));
  fs::copy_file(HOSTILE_sleeper, Dir("sleeper") / "MACSKA.exe");
  Answering("anna");
  const RunResult killed = RunCommand(
      {"sh", "-c",
       RunLine("--wall-limit 60 --contestant sleeper") + " 2>killed.err & run=$!\n" +
           "while ! grep -q \" /tmp/gradkit-run-$run-\" /proc/self/mountinfo && kill -0 $run "
           "2>/dev/null; do sleep 0.05; done\n" +
           "kill -KILL $run; wait $run; echo $run"},
      tree_.Root());
  const std::string errors = FileBytes(tree_.Root() / "killed.err");
  if (!MachineCanBox()) GTEST_SKIP() << "bubblewrap cannot box here: " << errors;
  const std::string pid = killed.Console.substr(0, killed.Console.find('\n'));
  ASSERT_FALSE(pid.empty()) << errors;
  // The run was killed with its scratch mounted; another test's run may
  // reclaim it before the check below does, which is as good.
  const bool cgroups = !CgroupsOf(pid).empty();

  // Other commands' scratch whose names read as a dead pid's are theirs:
  // gradkit check's and grade's end in eight hex digits, which may all be
  // decimal ones.
  const std::string digits = std::string(8 - std::min<std::size_t>(8, pid.size()), '0') + pid;
  const std::vector<fs::path> others = {"/tmp/gradkit-check-" + digits, "/tmp/gradkit-grade-" + pid,
                                        "/tmp/gradkit-check-" + pid};
  for (const fs::path& other : others) fs::create_directory(other);

  const RunResult check =
      Gradkit({"run", "--check-sandbox", "--uid-base", std::to_string(UidBase())}, tree_.Root());
  EXPECT_EQ(ScratchOf(pid), std::vector<std::string>()) << check.Errors;
  for (const fs::path& other : others) {
    EXPECT_TRUE(fs::is_directory(other)) << other;
    fs::remove(other);
  }
  EXPECT_EQ(CgroupsOf(pid), std::vector<fs::path>()) << cgroups;

  // A run and a check of the sandbox that end normally.
  for (const std::string& command :
       {RunLine("--contestant anna"), "'" + std::string(GRADKIT_PROGRAM) +
                                          "' run --check-sandbox --uid-base " +
                                          std::to_string(UidBase())}) {
    const RunResult ended = RunCommand(
        {"sh", "-c", command + " >/dev/null 2>&1 & run=$!; wait $run; echo $run"}, tree_.Root());
    const std::string own = ended.Console.substr(0, ended.Console.find('\n'));
    EXPECT_EQ(ScratchOf(own), std::vector<std::string>()) << command;
    EXPECT_EQ(CgroupsOf(own), std::vector<fs::path>()) << command;
  }
}

// A sparse answer is written out with its holes.
TEST_F(RunRecords, ASparseAnswerStaysSparse) {
  fs::create_directories(Dir("anna"));
  fs::copy_file(HOSTILE_sparse_answer, Dir("anna") / "MACSKA.exe");
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  struct stat status {};
  ASSERT_EQ(::stat((Dir("anna") / "MACSKA.ki1").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 16 << 20);
  EXPECT_LT(status.st_blocks * 512, 1 << 20);
  EXPECT_EQ(Record("anna")["tests"][0]["output_bytes"], 16 << 20);
}

}  // namespace
}  // namespace grader::testing
