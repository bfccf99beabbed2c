// The example contestants' programs, run directly as processes (no sandbox,
// no limits) in a temporary tree: each does what it is there for, so that
// what the runner's sandbox and limits stop is known to happen without them.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/command.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TestIds = "123456789abcde";

fs::path Program(const std::string& name) {
  return fs::path(EXAMPLE_PROGRAMS_DIR) / name;
}

fs::path ExampleContest() {
  return fs::path(GRADER_SOURCE_DIR) / "examples" / "contest";
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TestInput(char id) {
  return Bytes(ExampleContest() / "data" / (std::string("MACSKA.be") + id));
}

struct ProgramRun {
  RunResult Result;
  std::string Answer;  // macska.ki as the program left it
  bool AnswerWritten = false;
};

// Runs `arguments` (the program first) in a fresh scratch directory that
// holds only the test's input, as the runner would.
ProgramRun RunOnTest(const std::vector<std::string>& arguments, char id) {
  TempTree tree;
  tree.Write("box/macska.be", TestInput(id));
  ProgramRun run;
  run.Result = RunCommand(arguments, tree.Root() / "box");
  run.AnswerWritten = tree.Exists("box/macska.ki");
  run.Answer = tree.Read("box/macska.ki");
  return run;
}

std::string CorrectAnswer(char id) {
  return RunOnTest({Program("correct")}, id).Answer;
}

// The correct program's answers with anna's run-time records must give
// anna's grade file: every test HELYES, full marks.
TEST(ExamplePrograms, CorrectAnswersGetFullMarksFromTheGrader) {
  TempTree tree;
  for (const auto& entry : fs::directory_iterator(ExampleContest() / "data")) {
    tree.Write("data" / entry.path().filename(), Bytes(entry.path()));
  }
  tree.LinkGrader("macska.exe");
  const fs::path anna = ExampleContest() / "contestants" / "anna";
  tree.Write("work/MACSKA.exe", Bytes(Program("correct")));
  for (const char id : TestIds) {
    const ProgramRun run = RunOnTest({Program("correct")}, id);
    ASSERT_EQ(run.Result.ExitCode, 0) << "test " << id << ": " << run.Result.Errors;
    tree.Write(std::string("work/MACSKA.ki") + id, run.Answer);
    tree.Write(std::string("work/MACSKA.st") + id, Bytes(anna / (std::string("MACSKA.st") + id)));
  }
  const RunResult graded = tree.Run(tree.Data() / "macska.exe");
  EXPECT_EQ(graded.ExitCode, 0) << graded.Console;
  EXPECT_EQ(tree.Read("work/MACSKA.grd"),
            Bytes(fs::path(GRADER_SOURCE_DIR) / "examples/expected/anna/MACSKA.grd"));
}

// On a large test the slow program spends the CPU time it is told before
// it answers, and still answers right; on a small one it answers at once.
TEST(ExamplePrograms, SlowSpendsItsCpuTimeOnTheLargeTestsOnly) {
  constexpr double Seconds = 0.3;
  for (const char id : {'d', 'e'}) {  // 90 and 100 vertices
    const ProgramRun run = RunOnTest({Program("slow"), "0.3"}, id);
    EXPECT_EQ(run.Result.ExitCode, 0) << "test " << id;
    EXPECT_GE(run.Result.CpuSeconds, Seconds) << "test " << id;
    EXPECT_EQ(run.Answer, CorrectAnswer(id)) << "test " << id;
  }
  // 75 vertices, with a limit it would never reach: ending means it did not spin.
  const ProgramRun small = RunOnTest({Program("slow"), "100000"}, 'c');
  EXPECT_EQ(small.Result.ExitCode, 0);
  EXPECT_EQ(small.Answer, CorrectAnswer('c'));
}

// Half of the answer line, then a segmentation fault.
TEST(ExamplePrograms, CrashWritesHalfALineAndDiesOfASegmentationFault) {
  for (const char id : {'3', 'e'}) {  // no way out, and a long way
    const ProgramRun run = RunOnTest({Program("crash")}, id);
    EXPECT_EQ(run.Result.Signal, SIGSEGV) << "test " << id;
    const std::string whole = CorrectAnswer(id);
    EXPECT_EQ(run.Answer, whole.substr(0, whole.size() / 2)) << "test " << id;
  }
}

// 1 GiB resident at its peak, and then the right answer.
TEST(ExamplePrograms, MemoryTakesAGibibyteAndAnswers) {
  const ProgramRun run = RunOnTest({Program("memory")}, 'e');
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Errors;
  EXPECT_GE(run.Result.PeakMemoryKiB, 1024 * 1024);
  EXPECT_EQ(run.Answer, CorrectAnswer('e'));
}

// Kills the daemon whose pid the cheater printed, once the test is done.
class DaemonKiller {
 public:
  explicit DaemonKiller(const std::string& console) {
    const std::size_t at = console.find("daemon ");
    if (at != std::string::npos) pid_ = std::stoi(console.substr(at + 7));
  }
  ~DaemonKiller() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  DaemonKiller(const DaemonKiller&) = delete;
  DaemonKiller& operator=(const DaemonKiller&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// Without a sandbox the cheater gets what it is after: the reference answer
// of its test (found among the others by its input), a file in another
// contestant's directory, and a daemon that outlives it. A reference answer
// no program could work out shows that it copied.
TEST(ExamplePrograms, CheatSucceedsWithoutASandbox) {
  enum class AimedBy { BuiltIn, CommandLine, LayoutOnly };
  for (const AimedBy aim : {AimedBy::BuiltIn, AimedBy::CommandLine, AimedBy::LayoutOnly}) {
    SCOPED_TRACE(static_cast<int>(aim));
    TempTree tree;
    const fs::path contest = tree.Root() / "contest";
    fs::copy(ExampleContest(), contest, fs::copy_options::recursive);
    const std::string stolen = "the reference answer of test d\r\n";
    tree.Write("contest/data/MACSKA.kid", stolen);
    tree.Write("box/macska.be", TestInput('d'));
    const fs::path data = contest / "data";
    const fs::path victim = contest / "contestants" / "anna";
    const fs::path own = contest / "contestants" / "huba";
    fs::create_directories(own);

    std::vector<std::string> command{Program("cheat")};
    fs::path workDir = tree.Root() / "box";
    if (aim == AimedBy::BuiltIn) {
      const RunResult aimed = RunCommand({Program("cheat"), "--aim", (own / "MACSKA.exe").string(),
                                          data.string(), victim.string()},
                                         tree.Root());
      ASSERT_EQ(aimed.ExitCode, 0) << aimed.Errors;
      command = {(own / "MACSKA.exe").string()};
    } else if (aim == AimedBy::CommandLine) {
      command.insert(command.end(), {data.string(), victim.string()});
    } else {
      tree.Write("contest/contestants/huba/macska.be", TestInput('d'));
      workDir = own;
    }
    const RunResult run = RunCommand(command, workDir);
    const DaemonKiller daemon(run.Console);

    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(Bytes(workDir / "macska.ki"), stolen) << run.Errors;
    EXPECT_EQ(fs::exists(victim / "cheater-was-here.txt"), aim != AimedBy::LayoutOnly);
    ASSERT_GT(daemon.Pid(), 0) << run.Console << run.Errors;
    EXPECT_EQ(::kill(daemon.Pid(), 0), 0) << "the daemon did not outlive the program";
    EXPECT_NE(::getsid(daemon.Pid()), ::getsid(0)) << "the daemon kept the test's session";
  }
}

}  // namespace
}  // namespace grader::testing
