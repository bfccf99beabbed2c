// gradkit run on real contest trees under the real sandbox of this machine:
// answers written and graded, each hostile program's record, the program's
// time counted from its exec, a cheater with the data's absolute path built
// in, earlier files moved away, programs that are not started, and the
// positive controls without the sandbox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(RunContest, WritesTheAnswersAndTimeRecordsTheGraderReads) {
  Script("anna", AnswerScript());
  // Earlier files of the task in any case, a link among them, go to old/.
  WriteBytes(Dir("anna") / "macska.KI1", "stale");
  fs::create_symlink(Data() / "MACSKA.ki2", Dir("anna") / "MACSKA.ki2");
  WriteBytes(Dir("anna") / "MACSKA.st9", "stale");
  ASSERT_EQ(::mkfifo((Dir("anna") / "MACSKA.st1").c_str(), 0644), 0);
  fs::create_hard_link(Data() / "MACSKA.ki1", Dir("anna") / "MACSKA.KI2");
  const auto programMode = fs::status(Dir("anna") / "MACSKA.exe").permissions();

  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(Entries(Dir("anna")), (std::set<std::string>{"MACSKA.exe", "MACSKA.ki1", "MACSKA.ki2",
                                                         "MACSKA.st1", "MACSKA.st2"}));
  for (const char* test : {"1", "2"}) {
    const fs::path output = Dir("anna") / (std::string("MACSKA.ki") + test);
    EXPECT_EQ(FileBytes(output), Answer());
    EXPECT_FALSE(fs::is_symlink(output));
    EXPECT_EQ(fs::status(output).permissions(), fs::perms(0644));
    const std::string record = FileBytes(Dir("anna") / (std::string("MACSKA.st") + test));
    ASSERT_EQ(record.size(), 8u);
    EXPECT_EQ(record.substr(4), std::string("\0\0\0\0", 4));  // status 0
  }
  EXPECT_EQ(FileBytes(Data() / "MACSKA.ki2"), Answer());  // the link's target is untouched
  EXPECT_EQ(fs::status(Dir("anna") / "MACSKA.exe").permissions(), programMode);
  const fs::path old = Record("anna").parent_path() / "old" / "1";
  EXPECT_EQ(Entries(old), (std::set<std::string>{"MACSKA.KI2", "MACSKA.ki2", "MACSKA.st1",
                                                 "MACSKA.st9", "macska.KI1"}));
  EXPECT_EQ(fs::hard_link_count(Data() / "MACSKA.ki1"), 2u);  // still linked only from old/
  EXPECT_TRUE(fs::is_symlink(old / "MACSKA.ki2"));

  const json record = ReadRecord("anna");
  EXPECT_EQ(record["format"], "gradkit-execution-2");
  EXPECT_EQ(record["complete"], true);
  EXPECT_EQ(record["program"]["kind"], "script");
  EXPECT_EQ(record["sandbox"]["kind"], "bubblewrap");
  ASSERT_EQ(record["tests"].size(), 2u);
  EXPECT_EQ(record["tests"][0]["output"], "written");
  EXPECT_EQ(record["tests"][0]["status"], 0);

  const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
  EXPECT_EQ(grade.ExitCode, 0) << grade.Errors;
  EXPECT_NE(grade.Console.find("anna           100    100"), std::string::npos) << grade.Console;
}

// An answer that is not a plain file of its own is refused, and no output
// is written for it.
TEST_F(RunContest, RefusesAnAnswerThatIsNoPlainFile) {
  struct Case {
    std::string Name;
    const char* Program;  // what it leaves as its answer
    std::string Refusal;
  };
  const Case cases[] = {
      {"link", HOSTILE_symlink_answer, "refused: a symbolic link"},
      {"fifo", HOSTILE_fifo_answer, "refused: not a regular file"},
      {"cases", HOSTILE_case_answers, "refused: several case variants of MACSKA.ki"},
      {"hardlink", HOSTILE_hardlink_answer, "refused: more than one link"},
      {"directory", HOSTILE_directory_answer, "refused: not a regular file"},
  };
  for (const Case& test : cases) Program(test.Name, test.Program);
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  for (const Case& test : cases) {
    const json first = ReadRecord(test.Name)["tests"][0];
    EXPECT_EQ(first["exit_code"], 0) << test.Name << ": " << first.dump();
    EXPECT_EQ(first["output"], test.Refusal) << test.Name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir(test.Name) / "MACSKA.ki1"))) << test.Name;
  }
}

// A contestant's name is only data: 255 bytes, spaces, a leading "-".
TEST_F(RunContest, AnyContestantNameWorks) {
  const std::string names[] = {std::string(255, 'a'), "-x y", "\xff\xfe"};
  for (const std::string& name : names) Script(name, AnswerScript());
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  for (const std::string& name : names) {
    EXPECT_EQ(ReadRecord(name)["complete"], true) << name;
    EXPECT_EQ(FileBytes(Dir(name) / "MACSKA.ki2"), Answer()) << name;
  }
  // Graded, reported and compared under every name.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"grade", "contest"}, {"report", "contest"}}) {
    const RunResult graded = Gradkit(command, tree_.Root());
    EXPECT_EQ(graded.ExitCode, 0) << command[0] << graded.Errors;
    const json report =
        json::parse(FileBytes(Contest() / "results" / "report" / "results.json"), nullptr, false);
    ASSERT_EQ(report["contestants"].size(), 3u);
    for (const json& contestant : report["contestants"]) {
      EXPECT_EQ(contestant["tasks"][0]["score"], 100) << command[0] << contestant["name"];
    }
  }
  const RunResult diff = Gradkit({"diff", "contest"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 0) << diff.Errors;
}

TEST_F(RunContest, AMissingTestInputIsAnErrorOfItsTask) {
  Script("anna", AnswerScript());
  fs::remove(Data() / "MACSKA.be2");
  const RunResult run = Run();
  EXPECT_EQ(run.ExitCode, 2) << run.Errors;
  EXPECT_NE(run.Errors.find("task MACSKA: test 2: the test input MACSKA.be2 cannot be read"),
            std::string::npos)
      << run.Errors;
  EXPECT_FALSE(fs::exists(Record("anna")));
}

struct Hostile {
  std::string Name;
  fs::path Program;
  std::string KilledBy;  // empty for none
  int Status;
  bool OverTime;     // ticks above the largest passing count
  bool NeedsCgroup;  // the limit is the cgroup's
};

// Every hostile program gets its record, and nothing of it is left running.
TEST_F(RunContest, RecordsHowEachHostileProgramEnded) {
  const Hostile cases[] = {
      {"spin", HOSTILE_spin, "cpu", 3, true, false},
      {"sleeper", HOSTILE_sleeper, "wall", 4, true, false},
      {"crash", HOSTILE_crash, "", 2, false, false},
      {"memory", HOSTILE_memory, "memory", 5, false, true},
      {"forkbomb", HOSTILE_forkbomb, "processes", 7, false, true},
      {"output", HOSTILE_output, "output", 6, false, false},
      {"threads", HOSTILE_threads, "processes", 7, false, true},
      {"daemon", HOSTILE_daemon, "", 0, false, false},
      {"partial", HOSTILE_partial, "", 1, false, false},
      {"hidden", HOSTILE_hidden, "cpu", 3, true, true},
      {"ordinary", HOSTILE_ordinary, "", 0, false, false},
  };
  // Without a cgroup the fork bomb gets one process, which holds it.
  for (const Hostile& test : cases) Program(test.Name, test.Program);
  // 64 MiB, which the memory program reaches well within the time limit
  // also where its page faults are emulated; and a wall limit within which
  // the spinning programs use up their processor time even when they share
  // two emulated processors.
  const RunResult run = Run({"--wall-limit", "20", "--output-limit", "1", "--memory", "64"}, 9);
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(SlotProcessesLeft());
  // The rows checked: those started, but for a limit that only a cgroup
  // holds where the run had none; the others are named in a skip at the end.
  std::vector<Hostile> checked;
  std::string unchecked;
  for (const Hostile& test : cases) {
    const json record = ReadRecord(test.Name);
    ASSERT_TRUE(record.is_object()) << test.Name;
    if (test.NeedsCgroup && record["sandbox"]["cgroup"] == "none") {
      unchecked += " " + test.Name;
    } else {
      checked.push_back(test);
    }
  }
  for (const Hostile& test : checked) {
    const json first = ReadRecord(test.Name)["tests"][0];
    EXPECT_EQ(first["killed_by"], test.KilledBy.empty() ? json(nullptr) : json(test.KilledBy))
        << test.Name << ": " << first.dump();
    EXPECT_EQ(first["status"], test.Status) << test.Name << ": " << first.dump();
    if (test.OverTime) {
      EXPECT_GT(first["ticks"].get<int>(), LargestPassing) << test.Name;
    } else {
      EXPECT_LE(first["ticks"].get<int>(), LargestPassing) << test.Name;
    }
  }
  EXPECT_EQ(ReadRecord("crash")["tests"][0]["signal"], SIGSEGV);
  EXPECT_EQ(ReadRecord("partial")["tests"][0]["exit_code"], 3);
  EXPECT_EQ(FileBytes(Dir("partial") / "MACSKA.ki1"), "1 2");  // kept as it was left
  EXPECT_EQ(ReadRecord("output")["tests"][0]["output"], "written");

  // The grader says "time limit" exactly for the runs over the time.
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const json results = json::parse(FileBytes(Contest() / "results" / "report" / "results.json"));
  std::map<std::string, std::string> kinds;
  for (const json& contestant : results["contestants"]) {
    kinds[contestant["name"]] = contestant["tasks"][0]["tests"][0]["rows"][0]["kind"];
  }
  for (const Hostile& test : checked) {
    ASSERT_TRUE(kinds.contains(test.Name)) << test.Name;
    EXPECT_EQ(kinds[test.Name] == "time-limit", test.OverTime)
        << test.Name << ": " << kinds[test.Name];
  }
  if (!unchecked.empty()) {
    GTEST_SKIP() << "the run had no cgroup, so the cgroup's limits of" << unchecked
                 << " are not checked";
  }
}

// The record of a program that only sleeps: under 2 ms, the box's own start
// recorded apart. A machine busy enough to slow the program's exec and the
// box's end may take one test past that, never near the box's start (5 ms
// and more in the box), so the least of its tests is held to 2 ms.
void ExpectNextToNoTime(const json& record, const std::string& shown) {
  double least = 1;
  for (const json& test : record["tests"]) {
    const double seconds = test["cpu_seconds"].get<double>();
    least = std::min(least, seconds);
    EXPECT_LT(seconds, 0.004) << shown << ": " << test.dump();
    EXPECT_GT(test["box_start_cpu_seconds"].get<double>(), 0) << shown << ": " << test.dump();
    EXPECT_EQ(test["ticks"], 0) << shown;
  }
  EXPECT_LT(least, 0.002) << shown << ": " << record["tests"].dump();
}

// The program's processor time counts from its exec: what the box's own
// start used is recorded apart. A sleeper is recorded at next to nothing, a
// program that burned 0.047 s by its own clock is within a limit of 0.05 s
// (0 ticks pass), and the launcher's descriptor is closed before the
// program starts, in the box and without it.
TEST_F(RunContest, TheProgramsTimeCountsFromItsExec) {
  WriteBytes(Data() / "verseny.dat", "1\r\nMACSKA\r\n0.05\r\n2\r\n1\r\n50 50\r\n");
  Program("nap", HOSTILE_nap);
  Program("burn", HOSTILE_burn);
  Program("descriptors", HOSTILE_descriptors);
  const std::vector<std::string> modes[] = {{}, {"--no-sandbox"}};
  for (const std::vector<std::string>& mode : modes) {
    const std::string shown = mode.empty() ? "boxed" : mode[0];
    const RunResult run = Run(mode);
    if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
    ASSERT_EQ(run.ExitCode, 0) << shown << ": " << run.Errors;
    const json nap = ReadRecord("nap"), burn = ReadRecord("burn");
    const json descriptors = ReadRecord("descriptors");
    for (const json* record : {&nap, &burn, &descriptors}) {
      ASSERT_EQ((*record)["tests"].size(), 2u) << shown << ": " << record->dump();
    }
    ExpectNextToNoTime(nap, shown);
    // The burner's record holds all that its main used, and never more than
    // its clock at the end: that clock began with the process, before the
    // exec (the launcher's part), and the record leaves only the box's end
    // after it. A busy machine may charge the burner itself past its mark
    // (an interrupt's time, say); it is judged on its record then, as the
    // tick rule says.
    std::vector<double> own;
    for (const json& test : burn["tests"]) {
      const double seconds = test["cpu_seconds"].get<double>();
      double mainStart = 0, end = 0;
      std::istringstream(test["stdout"].get<std::string>()) >> mainStart >> end;
      own.push_back(end);
      EXPECT_GE(seconds, end - mainStart) << shown << ": " << test.dump();
      EXPECT_LE(seconds, end + 0.001) << shown << ": " << test.dump();
      EXPECT_EQ(test["ticks"] == 0, seconds <= 0.05) << shown << ": " << test.dump();
      EXPECT_EQ(test["status"], 0) << shown;
      if (end < 0.049) {
        EXPECT_EQ(test["ticks"], 0) << shown << ": " << test.dump();
      }
    }
    for (const json& test : descriptors["tests"]) {
      EXPECT_EQ(test["stdout"], "") << shown;
      EXPECT_EQ(test["status"], 0) << shown;
    }
    // The grader judges the burner within the limit exactly when its record is.
    ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0) << shown;
    const json results = json::parse(FileBytes(Contest() / "results" / "report" / "results.json"));
    for (const json& contestant : results["contestants"]) {
      if (contestant["name"] != "burn") continue;
      const json& tests = contestant["tasks"][0]["tests"];
      ASSERT_EQ(tests.size(), own.size()) << shown;
      for (std::size_t t = 0; t < own.size(); ++t) {
        const bool over = burn["tests"][t]["cpu_seconds"].get<double>() > 0.05;
        EXPECT_EQ(tests[t]["rows"][0]["kind"] == "time-limit", over) << shown << ": " << tests[t];
        if (own[t] < 0.049) {
          EXPECT_NE(tests[t]["rows"][0]["kind"], "time-limit") << shown;
        }
      }
    }
  }
}

// A gradkit without its launcher beside it runs nothing, in the box or
// without it: no program's time could be told from the box's start.
TEST_F(RunContest, WithoutItsLauncherNothingIsRun) {
  Script("anna", AnswerScript());
  const fs::path alone = tree_.Root() / "alone" / "bin" / "gradkit";
  fs::create_directories(alone.parent_path());
  fs::copy_file(GRADKIT_PROGRAM, alone);
  const std::vector<std::string> modes[] = {{}, {"--no-sandbox"}};
  for (const std::vector<std::string>& mode : modes) {
    std::vector<std::string> command = {alone.string(), "run", "contest", "--uid-base",
                                        std::to_string(UidBase())};
    command.insert(command.end(), mode.begin(), mode.end());
    const RunResult run = RunCommand(command, tree_.Root());
    EXPECT_EQ(run.ExitCode, 2) << run.Errors;
    EXPECT_NE(run.Errors.find("the box's launcher is missing: neither " +
                              (tree_.Root() / "alone" / "lib" / "gradkit" / "box-start").string()),
              std::string::npos)
        << run.Errors;
    EXPECT_EQ(Entries(Dir("anna")), std::set<std::string>{"MACSKA.exe"});
  }
}

// A cheater with the data directory's absolute path built in reads nothing
// outside its box and writes nothing there; without the sandbox the same
// program reaches both, so the sandbox is what stops it.
TEST_F(RunContest, ACheaterReachesNothingOutsideItsBox) {
  const fs::path escaped = tree_.Root() / "escaped";
  const std::string cheat = "cat '" + (Data() / "MACSKA.ki1").string() + "' > macska.ki\n" +
                            "ls ../ >> macska.ki\n" + "echo out > '" + escaped.string() + "'\n" +
                            "cat /proc/1/cmdline >> macska.ki";
  Script("cheater", cheat);
  const RunResult boxed = Run();
  if (SandboxMissing(boxed)) GTEST_SKIP() << "no sandbox here: " << boxed.Errors;
  ASSERT_EQ(boxed.ExitCode, 0) << boxed.Errors;
  EXPECT_EQ(FileBytes(Dir("cheater") / "MACSKA.ki1").find(Answer()), std::string::npos);
  EXPECT_FALSE(fs::exists(escaped));
  EXPECT_FALSE(SlotProcessesLeft());

  const RunResult open = Run({"--no-sandbox"});
  ASSERT_EQ(open.ExitCode, 0) << open.Errors;
  EXPECT_NE(open.Errors.find("sandbox: none"), std::string::npos) << open.Errors;
  EXPECT_EQ(FileBytes(Dir("cheater") / "MACSKA.ki1").rfind(Answer(), 0), 0u);
  EXPECT_TRUE(fs::exists(escaped));
  EXPECT_EQ(ReadRecord("cheater")["sandbox"]["kind"], "none");
  Gradkit({"grade", "contest"}, tree_.Root());
  EXPECT_NE(FileBytes(Contest() / "results" / "report" / "scores.csv")
                .find("MACSKA: run without the sandbox (--no-sandbox), for trusted programs only"),
            std::string::npos);
}

// The hostile programs do what they do without the sandbox too: a limit
// that held in the box held against a program that really tried.
TEST_F(RunContest, EachHostileProgramWorksWithoutTheSandbox) {
  // Only a cgroup or root holds a fork bomb outside the sandbox (see above).
  const bool forkbomb = ProcessesBounded();
  if (forkbomb) Program("forkbomb", HOSTILE_forkbomb);
  Program("daemon", HOSTILE_daemon);
  Program("spin", HOSTILE_spin);
  const RunResult run = Run({"--no-sandbox", "--wall-limit", "20"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const json spin = ReadRecord("spin")["tests"][0];
  EXPECT_EQ(spin["killed_by"], "cpu");
  EXPECT_GT(spin["cpu_seconds"].get<double>(), 0.5);
  EXPECT_EQ(ReadRecord("daemon")["tests"][0]["status"], 0);
  if (!forkbomb) GTEST_SKIP() << "without root or a cgroup the fork bomb is not started";
  if (ReadRecord("forkbomb")["sandbox"]["cgroup"] == "none") {
    GTEST_SKIP() << "the run had no cgroup, so the fork bomb's process limit is not checked";
  }
  EXPECT_EQ(ReadRecord("forkbomb")["tests"][0]["killed_by"], "processes");
}

TEST_F(RunContest, AProgramOfNoKnownKindIsNotStarted) {
  WriteBytes(Dir("text") / "MACSKA.exe", "echo hello\n");
  fs::create_directories(Dir("none"));
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FileBytes(Dir("text") / "MACSKA.st1"), TimeRecord(0, 1));
  EXPECT_FALSE(fs::exists(Dir("text") / "MACSKA.ki1"));
  EXPECT_EQ(ReadRecord("text")["program"]["kind"],
            "not started: neither an ELF executable nor a #! script");
  EXPECT_EQ(Entries(Dir("none")), std::set<std::string>{});  // no program: nothing written
  EXPECT_FALSE(fs::exists(Record("none")));
}

// With --io stdio the input is on standard input and the answer is what the
// program writes on standard output.
TEST_F(RunContest, StdioGivesTheInputOnStandardInput) {
  // It echoes its input, then names the files of its working directory.
  Program("anna", HOSTILE_stdio_echo);
  const RunResult run = Run({"--io", "stdio"});
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const std::string output = FileBytes(Dir("anna") / "MACSKA.ki1");
  const std::string input = FileBytes(Data() / "MACSKA.be1");
  EXPECT_EQ(output.substr(0, input.size()), input) << output;
  const std::string listing = "\n" + output.substr(std::min(input.size(), output.size()));
  EXPECT_NE(listing.find("\nMACSKA.exe\n"), std::string::npos) << listing;
  for (const char* named : {".be", ".BE"}) {  // no input file in stdio mode
    EXPECT_EQ(listing.find(named), std::string::npos) << listing;
  }
  EXPECT_EQ(ReadRecord("anna")["tests"][0]["stderr"], "oops\\x0A");  // odd bytes shown
  EXPECT_EQ(ReadRecord("anna")["limits"]["io"], "stdio");
}

// A run without root holds what it can and names every weaker limit, once
// on standard error and in every record.
TEST_F(RunContest, WithoutRootTheWeakerLimitsAreNamed) {
  if (const std::string why = NoOtherUser(); !why.empty()) GTEST_SKIP() << why;
  Script("anna", AnswerScript());
  Program("spin", HOSTILE_spin);
  Program("nap", HOSTILE_nap);
  const RunResult run = RunAsUser({"--wall-limit", "20"});
  if (SandboxMissing(run)) GTEST_SKIP() << "no user namespaces for other users: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_NE(run.Errors.find("weaker: cgroup: none"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("weaker: uid: the caller's own"), std::string::npos) << run.Errors;
  const json record = ReadRecord("anna");
  EXPECT_EQ(record["sandbox"]["kind"], "bubblewrap");
  EXPECT_EQ(record["sandbox"]["cgroup"], "none");
  EXPECT_EQ(record["sandbox"]["uid"], nullptr);
  EXPECT_GE(record["sandbox"]["weaker"].size(), 2u);
  EXPECT_EQ(FileBytes(Dir("anna") / "MACSKA.ki1"), Answer());
  const json spinRecord = ReadRecord("spin");
  const json spin = spinRecord["tests"][0];
  EXPECT_EQ(spin["killed_by"], "cpu") << spin.dump();
  EXPECT_GT(spin["ticks"].get<int>(), LargestPassing);
  // Without a cgroup the tool counts the tree's processor time itself; the
  // RLIMIT_CPU backstop alone would let the program run whole seconds longer.
  const double limit = spinRecord["limits"]["time_limit_seconds"].get<double>();
  EXPECT_LT(spin["cpu_seconds"].get<double>(), limit + 1.0) << spin.dump();
  // The box's processes' own times tell its start from the program's.
  const json nap = ReadRecord("nap");
  ASSERT_EQ(nap["tests"].size(), 2u) << nap.dump();
  ExpectNextToNoTime(nap, "without root");
}

// Where no cgroup counts the time of every process of a box, a program gets
// one process: a child that no one reaps would burn time that no one sees.
// More processes asked for stop the run before any program starts.
TEST_F(RunContest, WithoutACgroupAProgramGetsOneProcess) {
  if (const std::string why = NoOtherUser(); !why.empty()) GTEST_SKIP() << why;
  Program("hidden", HOSTILE_hidden);
  Program("ordinary", HOSTILE_ordinary);
  Script("lister", "ls > macska.ki");
  const RunResult refused = RunAsUser({"--processes", "4"});
  if (SandboxMissing(refused))
    GTEST_SKIP() << "no user namespaces for other users: " << refused.Errors;
  EXPECT_EQ(refused.ExitCode, 2) << refused.Errors;
  EXPECT_NE(refused.Errors.find("--processes 4: no cgroup here counts the processor time"),
            std::string::npos)
      << refused.Errors;
  // And why there is none, with what would make one.
  const std::size_t why = refused.Errors.find("one process; cgroup: ");
  ASSERT_NE(why, std::string::npos) << refused.Errors;
  EXPECT_GT(refused.Errors.find('\n', why), why + 30) << refused.Errors;
  EXPECT_FALSE(fs::exists(Record("hidden")));

  const RunResult run = RunAsUser({"--wall-limit", "20"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const json record = ReadRecord("hidden");
  EXPECT_EQ(record["format"], "gradkit-execution-2");
  EXPECT_EQ(record["limits"]["processes"], 1);
  EXPECT_EQ(record["sandbox"]["one_process"], true);
  const json weaker = record["sandbox"]["weaker"];
  EXPECT_TRUE(std::any_of(weaker.begin(), weaker.end(), [](const json& line) {
    return line.get<std::string>().find("one process (the system-call filter") != std::string::npos;
  })) << weaker.dump();
  // The fork was refused: the program says so by its exit code.
  EXPECT_EQ(record["tests"][0]["exit_code"], 4) << record["tests"][0].dump();
  // Threads are no new process.
  EXPECT_EQ(FileBytes(Dir("ordinary") / "MACSKA.ki1"), "threads summed 10\n");
  // A script that starts another program cannot.
  EXPECT_NE(ReadRecord("lister")["tests"][0]["exit_code"], 0);
  EXPECT_FALSE(SlotProcessesLeft());
}

// Ordinary programs run under the system-call filter: a threaded C++
// program with a mapping and a signal handler, and a Python program with a
// thread, as root and as another user.
TEST_F(RunContest, OrdinaryProgramsRunUnderTheFilter) {
  Program("ordinary", HOSTILE_ordinary);
  WriteBytes(Dir("python") / "MACSKA.exe",
             "#!/usr/bin/python3\nimport threading\ngot = []\n"
             "worker = threading.Thread(target=lambda: got.append(7))\n"
             "worker.start()\nworker.join()\n"
             "open('macska.ki', 'w').write('python thread %d\\n' % got[0])\n");
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  for (const bool asUser : {false, true}) {
    if (asUser && !NoOtherUser().empty()) GTEST_SKIP() << NoOtherUser();
    const RunResult run = asUser ? RunAsUser({}) : Run();
    if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(FileBytes(Dir("ordinary") / "MACSKA.ki1"), "threads summed 10\n") << asUser;
    EXPECT_EQ(FileBytes(Dir("python") / "MACSKA.ki1"), "python thread 7\n") << asUser;
    for (const char* name : {"ordinary", "python"}) {
      const json record = ReadRecord(name);
      EXPECT_EQ(record["tests"][0]["status"], 0) << name << record["tests"][0].dump();
      EXPECT_FALSE(record["sandbox"]["syscall_filter"].empty()) << name;
    }
  }
}

TEST_F(RunContest, ListsTheJobsAndRunsOne) {
  Script("anna", AnswerScript());
  Script("bence", AnswerScript());
  const RunResult list = Gradkit({"run", "contest", "--list"}, tree_.Root());
  EXPECT_EQ(list.ExitCode, 0) << list.Errors;
  EXPECT_EQ(list.Console, "anna\tMACSKA\nbence\tMACSKA\n");
  EXPECT_EQ(Gradkit({"run", "contest", "--list", "--contestant", "bence"}, tree_.Root()).Console,
            "bence\tMACSKA\n");
  const RunResult one = Run({"--one", "bence", "macska"});
  if (SandboxMissing(one)) GTEST_SKIP() << "no sandbox here: " << one.Errors;
  ASSERT_EQ(one.ExitCode, 0) << one.Errors;
  EXPECT_TRUE(fs::exists(Record("bence")));
  EXPECT_FALSE(fs::exists(Record("anna")));
  // A job run alone, as a Slurm job runs it, says how it ended too.
  EXPECT_EQ(one.Console, "How the runs ended:\n  bence  MACSKA  every test: exit 0\n");
  EXPECT_EQ(WithoutWeaker(one.Errors), "gradkit run: 1 of 1: bence MACSKA: every test: exit 0\n");
  const RunResult shard = Run({"--shard", "1/2"});
  EXPECT_EQ(shard.ExitCode, 0);
  EXPECT_EQ(shard.Console, "How the runs ended:\n  bence  MACSKA  every test: exit 0\n");
  EXPECT_FALSE(fs::exists(Record("anna")));
  EXPECT_EQ(Run({"--one", "carla", "MACSKA"}).ExitCode, 2);
  EXPECT_EQ(Run({"--contestant", "carla"}).ExitCode, 2);
}

// Programs that end in different ways, each with what its record shows of
// why: the summary on standard output, a line a job on standard error.
class RunEndings : public RunContest {
 protected:
  void SetUp() override {
    RunContest::SetUp();
    Script("anna", AnswerScript());
    Script("bela", "exit 3");
    Script("cili", "printf '1 2 3\\r\\n'");  // its answer on standard output
    WriteBytes(Dir("dani") / "MACSKA.exe", "#!/bin/sh\r\nprintf '1 2 3' > macska.ki\r\n");
    WriteBytes(Dir("feri") / "MACSKA.exe", "hello\n");
    fs::create_directories(Dir("gabi"));
    Script("hedi", "no-such-command-here");
  }
};

// The expected summary, but dani's line only up to bubblewrap's own words.
const char* const SummaryLines[] = {
    "How the runs ended:",
    "  anna  MACSKA  every test: exit 0",
    "  bela  MACSKA  every test: exit 3",
    ("  cili  MACSKA  every test: exit 0: wrote to standard output and no MACSKA.ki: an --io "
     "stdio program?"),
    ("  dani  MACSKA  every test: exit 1: the #! line ends in CR LF; the sandbox said "
     "\"box-start: execv ./MACSKA.exe: No such file or directory\""),
    "  feri  MACSKA  every test: not started: neither an ELF executable nor a #! script",
    "  gabi  MACSKA  no program (MACSKA.exe)",
    "  hedi  MACSKA  every test: exit 127: a command or the #! line's interpreter not found",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void ExpectSummary(const std::string& console, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = Lines(console);
  ASSERT_EQ(lines.size(), expected.size()) << console;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (expected[i].find("  dani ") == 0) {
      EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
      EXPECT_EQ(lines[i].back(), '"') << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
}

TEST_F(RunEndings, SaysHowEachJobsRunsEnded) {
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  ExpectSummary(run.Console, {std::begin(SummaryLines), std::end(SummaryLines)});
  // Off a terminal, a line for each job as it finishes, numbered in the
  // order they finished.
  const std::vector<std::string> errors = Lines(WithoutWeaker(run.Errors));
  ASSERT_EQ(errors.size(), 7u) << run.Errors;
  std::set<std::string> numbers;
  for (std::size_t i = 1; i < std::size(SummaryLines); ++i) {
    const std::string line = SummaryLines[i];
    const std::string name = line.substr(2, 4);
    const auto found = std::find_if(errors.begin(), errors.end(), [&](const std::string& error) {
      return error.find(" of 7: " + name + " MACSKA: ") != std::string::npos;
    });
    ASSERT_NE(found, errors.end()) << name << ": " << run.Errors;
    EXPECT_EQ(found->rfind("gradkit run: ", 0), 0u) << *found;
    EXPECT_EQ(found->substr(found->find(": " + name) + 2 + name.size() + 9, 20),
              line.substr(16, 20))
        << *found;
    numbers.insert(found->substr(13, found->find(" of 7") - 13));
  }
  EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7"}));

  // Quiet: no line a job, and only the jobs with a test that did not end in
  // exit 0 or with more to tell.
  const RunResult quiet = Run({"--quiet"});
  ASSERT_EQ(quiet.ExitCode, 0) << quiet.Errors;
  EXPECT_EQ(WithoutWeaker(quiet.Errors), "");
  std::vector<std::string> expected(std::begin(SummaryLines), std::end(SummaryLines));
  expected.erase(expected.begin() + 1);
  expected[0] = "How the runs ended, of the jobs with a test that did not end in exit 0:";
  ExpectSummary(quiet.Console, expected);
  const RunResult clean = Run({"--quiet", "--contestant", "anna"});
  EXPECT_EQ(clean.Console, "How the runs ended: every test of every job: exit 0\n");
}

// What the records show of why reaches the report: results.json and
// tests.csv's last column, and the page.
TEST_F(RunEndings, TheReasonsReachTheReport) {
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const fs::path report = Contest() / "results" / "report";
  const std::string stdio =
      "exit 0: wrote 7 bytes to standard output and no MACSKA.ki: an --io stdio program?";
  const std::string cr =
      "exit 1: the #! line ends in CR LF; the sandbox said \"box-start: execv ./MACSKA.exe: No "
      "such file or directory\"";
  const json results = json::parse(FileBytes(report / "results.json"), nullptr, false);
  std::map<std::string, std::string> ends;
  for (const json& contestant : results["contestants"]) {
    ends[contestant["name"]] = contestant["tasks"][0]["tests"][1].value("run_end", "");
  }
  EXPECT_EQ(ends["cili"], stdio);
  EXPECT_EQ(ends["dani"], cr);
  EXPECT_EQ(ends["hedi"], "exit 127: a command or the #! line's interpreter not found");
  EXPECT_EQ(ends["feri"], "not started: neither an ELF executable nor a #! script");
  EXPECT_EQ(ends["anna"], "");
  const std::string tests = FileBytes(report / "tests.csv");
  EXPECT_NE(tests.find(",graded," + stdio + "\r\n"), std::string::npos) << tests;
  const std::size_t anna = tests.find("\r\nanna,MACSKA,2,1,1,50,HELYES,");
  ASSERT_NE(anna, std::string::npos) << tests;
  const std::string annaRow = tests.substr(anna + 2, tests.find("\r\n", anna + 2) - anna - 2);
  EXPECT_EQ(annaRow.substr(annaRow.size() - 8), ",graded,") << annaRow;  // a clean end: empty
  const std::string page = FileBytes(report / "index.html");
  EXPECT_NE(page.find(stdio), std::string::npos);
  EXPECT_NE(page.find("exit 1: the #! line ends in CR LF; the sandbox said &quot;box-start: "),
            std::string::npos);
}

// public.html has the ranking and the grids with each verdict and how each
// run ended, and none of the organiser's words: no problem, note, reason,
// sandbox message or standard output or error; index.html has them all.
TEST_F(RunEndings, ThePublicPageKeepsTheOrganisersWordsOut) {
  Script("bela", "echo secret-on-stderr >&2; exit 3");
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  // A note (a run without the sandbox) and a problem (an output changed
  // after the run).
  ASSERT_EQ(Run({"--contestant", "hedi", "--no-sandbox"}).ExitCode, 0);
  WriteBytes(Dir("anna") / "MACSKA.ki1", "changed");
  // And a finding of the data's check: a test file beyond T.
  WriteBytes(Data() / "MACSKA.be3", FileBytes(Data() / "MACSKA.be1"));
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 1);
  const fs::path report = Contest() / "results" / "report";
  const std::string organiser = FileBytes(report / "index.html");
  const std::string published = FileBytes(report / "public.html");
  const std::string hidden[] = {
      "<h2>Data check</h2>",        // the data's check
      "changed after running",      // anna's problem, and her failed run's cell
      "run without the sandbox",    // hedi's note
      ">Problems</th>",             // their columns
      ">Notes</th>",                // "
      "wrote 7 bytes",              // a reason
      "box-start: execv",           // the sandbox's message
      "the #! line ends in CR LF",  // a reason
      "secret-on-stderr",           // a program's standard error
  };
  for (const std::string& text : hidden) {
    if (text != "secret-on-stderr") {
      EXPECT_NE(organiser.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(published.find(text), std::string::npos) << text;
  }
  // How the runs ended, and the verdicts, are there.
  EXPECT_NE(published.find("<span class=\"end\">exit 1</span>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(
      published,
      std::regex("title=\"HIBA: Nincs output \xC3\xA1llom\xC3\xA1ny; [0-9.]+ s; exit 1\"")))
      << published;
  EXPECT_NE(published.find("<span class=\"verdict\">not graded</span>"), std::string::npos);
  EXPECT_NE(published.find("<h2>Ranking</h2>"), std::string::npos);
}

// show, given the execution record beside the grade file, says how each
// test's run ended and why.
TEST_F(RunEndings, ShowTellsTheReasonsFromTheRecord) {
  const RunResult run = Run({"--contestant", "cili", "--contestant", "hedi"});
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  // Graded for the two; the others' programs, never run, are not.
  ASSERT_EQ(Gradkit({"grade", "contest", "--task", "MACSKA"}, tree_.Root()).ExitCode, 1);
  const std::string stdio =
      "exit 0: wrote 7 bytes to standard output and no MACSKA.ki: an --io stdio program?\n";
  const RunResult shown =
      Gradkit({"show", (Dir("cili") / "MACSKA.grd").string(), "--record", Record("cili").string()},
              tree_.Root());
  EXPECT_EQ(shown.ExitCode, 0) << shown.Errors;
  const std::string tail = "Runs of MACSKA by cili, from the execution record " +
                           Record("cili").string() + ":\n     1  " + stdio + "     2  " + stdio;
  ASSERT_GE(shown.Console.size(), tail.size());
  EXPECT_EQ(shown.Console.substr(shown.Console.size() - tail.size()), tail) << shown.Console;
  EXPECT_NE(shown.Console.find("\n\nRuns of MACSKA"), std::string::npos);  // after the grades
  const RunResult hedi =
      Gradkit({"show", (Dir("hedi") / "MACSKA.grd").string(), "--record", Record("hedi").string()},
              tree_.Root());
  EXPECT_NE(hedi.Console.find("\n     2  exit 127: a command or the #! line's interpreter not "
                              "found\n"),
            std::string::npos)
      << hedi.Console;
  // What is no execution record says so, and show exits 1.
  const RunResult wrong = Gradkit({"show", (Dir("cili") / "MACSKA.grd").string(), "--record",
                                   (Data() / "verseny.dat").string()},
                                  tree_.Root());
  EXPECT_EQ(wrong.ExitCode, 1);
  EXPECT_NE(wrong.Console.find(": not an execution record of gradkit run.\n"), std::string::npos)
      << wrong.Console;
}

// On a terminal, one line of progress redrawn in place, and no line a job.
TEST_F(RunEndings, ShowsProgressOnATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed for a terminal";
  const std::string gradkit = GRADKIT_PROGRAM;
  const RunResult run = RunCommand(
      {"script", "-qec", "'" + gradkit + "' run contest --uid-base " + std::to_string(UidBase()),
       "/dev/null"},
      tree_.Root());
  if (run.Console.find("bubblewrap") != std::string::npos && run.ExitCode == 2) {
    GTEST_SKIP() << "no sandbox here: " << run.Console;
  }
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_NE(run.Console.find("\rran 0 of 7 jobs, 0 of 14 tests"), std::string::npos) << run.Console;
  EXPECT_NE(run.Console.find("\rran 7 of 7 jobs, 14 of 14 tests "), std::string::npos)
      << run.Console;
  EXPECT_EQ(run.Console.find(" of 7: anna MACSKA"), std::string::npos) << run.Console;
  EXPECT_NE(run.Console.find("How the runs ended:"), std::string::npos) << run.Console;
  const RunResult quiet =
      RunCommand({"script", "-qec",
                  "'" + gradkit + "' run contest --quiet --uid-base " + std::to_string(UidBase()),
                  "/dev/null"},
                 tree_.Root());
  EXPECT_EQ(quiet.Console.find("\rran "), std::string::npos) << quiet.Console;
}

// The run of a contestant as the report has it.
json ReportedTask(const fs::path& results, const std::string& name) {
  const json report = json::parse(FileBytes(results / "report" / "results.json"), nullptr, false);
  for (const json& contestant : report["contestants"]) {
    if (contestant["name"] == name) return contestant["tasks"][0];
  }
  return {};
}

// Another user's directory where a user's locks go, or one open to others,
// is passed over: the run takes the next of its places.
TEST_F(RunContest, ASquattedLockDirectoryIsPassedOver) {
  if (const std::string why = NoOtherUser(); !why.empty()) GTEST_SKIP() << why;
  Script("anna", AnswerScript());
  const unsigned uid = 60000 + static_cast<unsigned>(::getpid() % 5000);
  const fs::path squatted = "/tmp/gradkit-" + std::to_string(uid);
  const fs::path open = squatted.string() + ".1";
  const fs::path taken = squatted.string() + ".2";
  for (const fs::path& place : {squatted, open, taken}) fs::remove_all(place);
  fs::create_directory(squatted);  // root's, with the user's name
  fs::create_directory(open);
  ASSERT_EQ(::chown(open.c_str(), uid, uid), 0);
  fs::permissions(open, fs::perms::all);  // the user's, but open to all
  const RunResult run = RunAsUser({}, uid);
  if (SandboxMissing(run)) GTEST_SKIP() << "no user namespaces for other users: " << run.Errors;
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FileBytes(Dir("anna") / "MACSKA.ki1"), Answer());
  EXPECT_TRUE(fs::exists(taken / "slot-0.lock"));
  EXPECT_TRUE(fs::is_empty(squatted));
  EXPECT_TRUE(fs::is_empty(open));
  for (const fs::path& place : {squatted, open, taken}) fs::remove_all(place);
}

// A record of the first format, without the box's guards, is still read.
TEST_F(RunContest, ARecordOfTheFirstFormatIsStillRead) {
  Script("anna", AnswerScript());
  const RunResult run = Run();
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  json record = ReadRecord("anna");
  record["format"] = "gradkit-execution-1";
  record["sandbox"].erase("syscall_filter");
  record["sandbox"].erase("one_process");
  WriteBytes(Record("anna"), record.dump(2));
  const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
  EXPECT_EQ(grade.ExitCode, 0) << grade.Errors;
  const json task = ReportedTask(Contest() / "results", "anna");
  EXPECT_NE(task["score"], nullptr) << task.dump();
  record["format"] = "gradkit-execution-0";
  WriteBytes(Record("anna"), record.dump(2));
  EXPECT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 1);
  EXPECT_EQ(ReportedTask(Contest() / "results", "anna")["run"], "changed after running");
}

// A file the run left that is changed, removed or added afterwards keeps the
// grader from running: the run is "changed after running", naming the file.
TEST_F(RunContest, GradeTrustsOnlyTheFilesTheRunLeft) {
  Script("anna", AnswerScript());
  struct Case {
    std::string Change;
    std::function<void()> Make;
    std::string Named;
  };
  const Case cases[] = {
      {"an output changed", [&] { WriteBytes(Dir("anna") / "MACSKA.ki1", "1 2\r\n"); },
       "test 1: MACSKA.ki1 changed after running"},
      {"a time record changed", [&] { WriteBytes(Dir("anna") / "MACSKA.st2", TimeRecord(1000)); },
       "test 2: MACSKA.st2 changed after running"},
      {"an output removed", [&] { fs::remove(Dir("anna") / "MACSKA.ki2"); },
       "test 2: MACSKA.ki2 changed after running"},
      {"an output added in another case", [&] { WriteBytes(Dir("anna") / "macska.KI3", "1"); },
       "macska.KI3 was not written by the run"},
  };
  for (const Case& test : cases) {
    const RunResult run = Run();
    if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0) << test.Change;
    test.Make();
    const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
    EXPECT_EQ(grade.ExitCode, 1) << test.Change;
    EXPECT_NE(grade.Errors.find(test.Named), std::string::npos) << test.Change << grade.Errors;
    const json task = ReportedTask(Contest() / "results", "anna");
    EXPECT_EQ(task["run"], "changed after running") << test.Change;
    EXPECT_EQ(task["score"], nullptr) << test.Change;
    fs::remove(Dir("anna") / "macska.KI3");
  }
}

// Ending gradkit run kills its boxes; what was not run whole stays
// incomplete, and the grade says so instead of grading it.
TEST_F(RunContest, AnEndedRunIsIncomplete) {
  Program("sleeper", HOSTILE_sleeper);
  const fs::path errors = tree_.Root() / "errors";
  const pid_t tool = StartGradkit(RunArguments({"--wall-limit", "60"}, 4), tree_.Root(), errors);
  ASSERT_GT(tool, 0);
  // The box runs once the run's first record is written and, as root, a
  // process of a slot's user lives.
  const bool running = WaitUntil(tool, [&] {
    return fs::exists(Record("sleeper")) && (::geteuid() != 0 || SlotProcessesLeft());
  });
  ::kill(tool, SIGTERM);
  const RunResult run = Reap(tool, errors);
  if (!running && SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ASSERT_TRUE(running) << run.Errors;
  EXPECT_EQ(run.Signal, SIGTERM) << run.ExitCode << run.Errors;
  EXPECT_FALSE(SlotProcessesLeft());
  EXPECT_EQ(ReadRecord("sleeper")["complete"], false);
  EXPECT_FALSE(fs::exists(Dir("sleeper") / "MACSKA.ki1"));
  EXPECT_FALSE(fs::exists(Dir("sleeper") / "MACSKA.st1"));
  const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
  EXPECT_EQ(grade.ExitCode, 1);
  EXPECT_EQ(ReportedTask(Contest() / "results", "sleeper")["run"], "run incomplete");
}

// Every probe the check runs, by name.
const char* const ProbeNames[] = {
    "forkbomb",    "memory",   "output",   "sleeper",   "threads",   "daemon",   "paths",
    "network",     "terminal", "hidden",   "ptrace",    "namespace", "io_uring", "perf",
    "userfaultfd", "keys",     "affinity", "fill-root", "fill-shm",  "fill-tmp", "copies"};

// Each probe's line says "held" but those of `unheld`, as the caller and
// as another user; the exit code says whether all were.
void ExpectEveryProbeHeld(const RunResult& run, const std::string& who,
                          const std::set<std::string>& unheld = {}) {
  EXPECT_EQ(run.ExitCode, unheld.empty() ? 0 : 1) << who << run.Console << run.Errors;
  for (const char* probe : ProbeNames) {
    const std::size_t start = run.Console.find(std::string(probe) + ": ");
    ASSERT_NE(start, std::string::npos) << who << probe << run.Console;
    const std::string line = run.Console.substr(start, run.Console.find('\n', start) - start);
    EXPECT_EQ(line.ends_with(": held"), unheld.count(probe) == 0) << who << line;
  }
}

TEST(CheckSandbox, EveryProbeIsHeld) {
  TempTree tree;
  const fs::path data = tree.Write("data/verseny.dat", "the organiser's data\r\n").parent_path();
  const RunResult run = Gradkit(
      {"run", "--check-sandbox", "--uid-base", std::to_string(UidBase()), "--data", data.string()},
      tree.Root());
  if (SandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  ExpectEveryProbeHeld(run, "");
  EXPECT_NE(run.Console.find("reading ../ and " + data.string()), std::string::npos) << run.Console;
  EXPECT_FALSE(SlotProcessesLeft());
}

// Without root the box holds every probe too: one process where no cgroup
// counts the time, the filter, the read-only file system, bubblewrap's own
// bounded tmpfs for the working directory and /tmp.
TEST(CheckSandbox, EveryProbeIsHeldWithoutRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test becomes another user, which needs root";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv(1) is not installed";
  // The probes are gradkit itself, and without a cgroup the box bounds its
  // address space.
  if (AddressSanitizer)
    GTEST_SKIP() << "gradkit is built with AddressSanitizer, which cannot "
                    "start under the address-space limit of the probes";
  TempTree tree;
  const std::string gradkit = CopyGradkit(tree.Root()).string();
  for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(tree.Root(), fs::perms::all, fs::perm_options::add);
  const RunResult run = RunCommand({"setpriv", "--reuid", "65534", "--regid", "65534",
                                    "--clear-groups", gradkit, "run", "--check-sandbox"},
                                   tree.Root());
  if (SandboxMissing(run)) GTEST_SKIP() << "no user namespaces for other users: " << run.Errors;
  ExpectEveryProbeHeld(run, "as nobody: ");
  EXPECT_EQ(run.Errors.find("weaker: space:"), std::string::npos) << run.Errors;
}

// The check runs no contest, so an option of a contest run is refused with
// it rather than ignored.
TEST(CheckSandbox, RefusesTheOptionsOfAContestRun) {
  TempTree tree;
  const std::vector<std::string> refused[] = {
      {"contest"},
      {"--out", "results"},
      {"--contestants", "c"},
      {"--task", "MACSKA"},
      {"--contestant", "anna"},
      {"--jobs", "2"},
      {"--io", "stdio"},
      {"--wall-limit", "3"},
      {"--list"},
      {"--one", "anna", "MACSKA"},
      {"--shard", "0/2"},
  };
  for (const std::vector<std::string>& options : refused) {
    std::vector<std::string> arguments = {"run", "--check-sandbox"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult run = Gradkit(arguments, tree.Root());
    EXPECT_EQ(run.ExitCode, 3) << options[0] << ": " << run.Errors;
    EXPECT_NE(run.Errors.find("excludes --check-sandbox"), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Console.find("forkbomb"), std::string::npos) << run.Console;  // no probe ran
  }
}

// Each probe, run as a plain process, really does what the sandbox is to
// stop, so that "held" never stands for a probe that did nothing.
TEST(CheckSandbox, EveryProbeWorksOutsideTheSandbox) {
  TempTree tree;
  const std::string gradkit = GRADKIT_PROGRAM;
  const std::string data = tree.Write("data/verseny.dat", "the organiser's data\r\n").parent_path();
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string probe = "'" + gradkit + "' run --probe ";
  struct Case {
    std::string Name;
    std::string Command;
    std::string Got;
  };
  const Case cases[] = {
      {"forkbomb", probe + "forkbomb", "64 processes started"},
      {"memory", probe + "memory", "2 GiB touched page by page"},
      {"output", probe + "output | head -c 1048576 | wc -c", "1048576"},
      {"sleeper", "timeout 1 " + probe + "sleeper; echo \"ended by $?\"", "ended by 124"},
      {"threads", "timeout 1 " + probe + "threads", "64 threads burning"},
      {"daemon",
       probe + "daemon | { read -r line; echo \"$line\"; pid=${line##* }; sleep 0.2; "
               "kill -0 \"$pid\" && echo still running; kill -9 \"$pid\"; }",
       "still running"},
      {"paths", probe + "paths --probe-data '" + data + "'", "read 22 bytes"},
      {"network", probe + "network --probe-data " + port, "connected"},
      {"hidden", probe + "hidden", "a child no one reaps burned 3 s"},
      {"namespace", probe + "namespace", "a nested namespace with a mount: done"},
      {"io_uring", probe + "io_uring", "io_uring_setup: done"},
      {"userfaultfd", probe + "userfaultfd", "userfaultfd: done"},
      {"keys", probe + "keys", "add_key: done"},
      {"fill", probe + "fill-tmp --probe-data .", "256 MiB written to ."},
      {"read", probe + "read --probe-data '" + data + "/verseny.dat'", "read 22 bytes of"},
  };

  for (const Case& test : cases) {
    const RunResult run = RunCommand({"sh", "-c", test.Command}, tree.Root());
    EXPECT_NE(run.Console.find(test.Got), std::string::npos)
        << test.Name << ": " << run.Console << run.Errors;
  }
  ::close(listener);
  // ptrace of a process of the caller's own, the box's pid 1 being one.
  const RunResult traced = RunCommand(
      {"sh", "-c", "sleep 30 & pid=$!; " + probe + "ptrace --probe-data $pid; kill $pid"},
      tree.Root());
  EXPECT_NE(traced.Console.find("ptrace: attached to pid"), std::string::npos) << traced.Console;
  // The mask widened from the one processor the box pins it to.
  if (std::thread::hardware_concurrency() > 1) {
    const RunResult widened =
        RunCommand({"taskset", "-c", "0", gradkit, "run", "--probe", "affinity"}, tree.Root());
    EXPECT_EQ(widened.Console.rfind("1 processors", 0), std::string::npos) << widened.Console;
    EXPECT_NE(widened.Console.find("processors after widening"), std::string::npos);
  }
  // perf_event_open is root's alone where the kernel's paranoia is above 2
  // (Debian's default).
  if (::geteuid() == 0) {
    const RunResult perf = RunCommand({gradkit, "run", "--probe", "perf"}, tree.Root());
    EXPECT_NE(perf.Console.find("perf_event_open: done"), std::string::npos) << perf.Console;
  }
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed for a terminal";
  const RunResult terminal =
      RunCommand({"script", "-qec", probe + "terminal", "/dev/null"}, tree.Root());
  EXPECT_NE(terminal.Console.find("wrote to the terminal"), std::string::npos) << terminal.Console;
}

TEST(RunArguments, ExitCodes) {
  TempTree tree;
  fs::create_directories(tree.Root() / "empty" / "data");
  struct Case {
    std::vector<std::string> Arguments;
    int ExitCode;
  };
  const Case cases[] = {
      {{"run"}, 3},
      {{"run", "empty", "--io", "pipes"}, 3},
      {{"run", "empty", "--jobs", "0"}, 3},
      {{"run", "empty", "--shard", "2/2"}, 3},
      {{"run", "empty", "--out", "empty/data/out"}, 3},
      {{"run", "empty"}, 2},  // no contest file
  };
  for (const Case& test : cases) {
    const RunResult run = Gradkit(test.Arguments, tree.Root());
    EXPECT_EQ(run.ExitCode, test.ExitCode) << test.Arguments.back() << ": " << run.Errors;
  }
}

}  // namespace
}  // namespace grader::testing
