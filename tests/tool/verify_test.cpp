// gradkit verify on real contest trees under the real sandbox: the jury's
// programs filed by verdict, each held to it, the time margins, the JSON
// document, and what verify refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Jury programs of the two-test contest (no way out on either test), as
// shell scripts of builtins alone, so that they run where each program gets
// one process.
constexpr const char* Right = "#!/bin/sh\nprintf '0\\r\\n' > macska.ki\n";
// The right answer is 0, so the line "1 2" is wrong on both tests. The script still ends with exit
// status 0, which keeps its verdict a plain wrong answer with no crash beside it.
constexpr const char* Wrong = "#!/bin/sh\nprintf '1 2\\r\\n' > macska.ki\n";
// The colon is the shell's do-nothing builtin: a clean exit that leaves no macska.ki behind.
constexpr const char* Silent = "#!/bin/sh\n:\n";
// $$ is the shell's own pid, so the script dies by its own signal. It does so before writing an
// answer, unlike Segfault, which therefore earns full marks as well as the crash.
constexpr const char* Crash = "#!/bin/sh\nkill -SEGV $$\n";
// A wrong answer on test 1 and over the limit on test 2 (whose first edge
// line is another: see WriteTwoDistinctTests).
constexpr const char* WrongThenSpin =
    "#!/bin/sh\n{ read size; read starts; read from rest; } < macska.be\n"
    "if [ \"$from\" = 1 ]; then while :; do :; done; fi\nprintf '1 2\\r\\n' > macska.ki\n";

// The two-test contest of no way out, its second test's edge lines in the
// other order: the same graph, told apart by a program.
void WriteTwoDistinctTests(const fs::path& contest, const std::string& limit) {
  // This call has to come first: it writes the whole contest, and the next line then replaces the
  // second test's input.
  WriteTwoTestContest(contest, limit);
  // WrongThenSpin reads the first word of the third line. Here that line is "1 3 1 1", so from is
  // 1 and the program loops; on test 1 the edge lines are swapped, from is 2, and it prints the
  // wrong answer instead.
  WriteBytes(contest / "data" / "macska.be2", CrLf({"3 2", "1 2", "1 3 1 1", "2 3 1 5"}));
}
// The loop uses processor time without sleeping, so it is the processor limit that ends it, and no
// answer is written.
constexpr const char* Spin = "#!/bin/sh\nwhile :; do :; done\n";
// The right answer is written before the bad exit status, so this program gets full marks and
// counts as crashed at once. The two verdicts are independent.
constexpr const char* ExitThree = "#!/bin/sh\nprintf '0\\r\\n' > macska.ki\nexit 3\n";
// Like ExitThree, but ended by a signal after the answer is in place. Together they show that
// either kind of ending counts as a crash.
constexpr const char* Segfault = "#!/bin/sh\nprintf '0\\r\\n' > macska.ki\nkill -SEGV $$\n";
// A correct Python program that first spends 0.3 s of its processor time.
constexpr const char* Burn =
    "#!/usr/bin/python3\nimport time\nwhile time.process_time() < 0.3:\n    pass\n"
    "open('macska.ki', 'wb').write(b'0\\r\\n')\n";

// GoogleTest builds a new fixture for each test, so every test starts from its own empty tree. A
// test fills the contest, files its jury programs with Program, and then calls Verify, which runs
// the real gradkit over what is on disk at that moment.
class VerifyTest : public ::testing::Test {
 protected:
  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Jury() const { return Contest() / "jury" / "macska"; }
  // What verify writes for the task. It mirrors the verdict folders of Jury(), but under results,
  // so a test can tell the jury's own files from the copies made for the runs.
  fs::path JuryOut() const { return Contest() / "results" / "jury" / "macska"; }

  // The folder name in filed is the verdict the program is expected to earn, and name is the whole
  // file name with any extension. An existing folder is not needed first: the tests call this
  // straight after writing the contest.
  void Program(const std::string& filed, const std::string& name, const std::string& bytes) const {
    WriteBytes(Jury() / filed / name, bytes);
  }

  // The common arguments go in front of the caller's, so Verify({"--json"}) runs "verify <contest>
  // --uid-base <n> --jobs 2 --json". A test of bad or missing arguments has to call Gradkit
  // directly, since the contest is filled in here.
  RunResult Verify(std::vector<std::string> arguments = {}) const {
    arguments.insert(arguments.begin(), {"verify", Contest().string(), "--uid-base",
                                         std::to_string(UidBase()), "--jobs", "2"});
    return Gradkit(arguments, tree_.Root());
  }

  // One tree lasts for the whole test, so a second Verify in the same test meets the results of
  // the first.
  TempTree tree_;
};

// The one case in which a test of verify skips: gradkit said it has no
// sandbox on a machine where bubblewrap indeed cannot box a program.
bool VerifySandboxMissing(const RunResult& run) {
  // Exit code 2 alone is not enough, as verify also gives it when there is nothing to verify; the
  // message must match too. The machine is probed last: if it can box a program although gradkit
  // says otherwise, this is false and the test fails instead of skipping.
  return run.ExitCode == 2 && run.Errors.find("gradkit verify: bubblewrap ") != std::string::npos &&
         !MachineCanBox();
}

// Matches a whole line, not a part of one. The newline put in front lets the first line match, and
// the one after it rules out longer lines: "x: ok" is not found in "x: ok: more\n". A last line
// without a newline does not match.
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The expected lines show the task as MACSKA, while the jury and result folders are spelled
// macska. Test names run past 9 into letters, hence tests c, d and e.
TEST_F(VerifyTest, TheExampleJuryGetsWhatItIsFiledUnderAndLeavesTheContestantsAlone) {
  CopyExampleContest(Contest());
  // Taken before the run, so that the comparison below covers every byte verify could have
  // changed, added or removed among the contestants.
  const auto contestants = TreeBytes(Contest() / "contestants");
  const RunResult run = Verify();
  // The skip has to come before the expectations: without a sandbox the exit code is 2 and each of
  // them would fail.
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  for (const std::string line : {"MACSKA accepted/escape.cpp: ok: full marks on every test",
                                 "MACSKA wrong_answer/cat_start.py: ok: a wrong answer on test 5",
                                 "MACSKA time_limit_exceeded/slow.py: ok: over the time limit on "
                                 "test e",
                                 "MACSKA run_time_error/small_arrays.py: ok: crashed on tests c, "
                                 "d, e"}) {
    EXPECT_TRUE(HasLine(run.Console, line)) << line << "\n" << run.Console;
  }
  // The jury's runs lie apart from the contestants' results.
  EXPECT_EQ(TreeBytes(Contest() / "contestants"), contestants);
  EXPECT_FALSE(fs::exists(Contest() / "results" / "executions"));
  EXPECT_FALSE(fs::exists(Contest() / "results" / "compilations"));
  const fs::path slow = Contest() / "results" / "jury" / "macska" / "time_limit_exceeded" / "slow";
  // The run folder drops the extension (slow), while the copy in it takes the task's name and
  // keeps the extension (MACSKA.py). Equal bytes show that the jury's own program was the one run.
  EXPECT_EQ(FileBytes(slow / "MACSKA.py"),
            FileBytes(Contest() / "jury" / "macska" / "time_limit_exceeded" / "slow.py"));
  EXPECT_TRUE(fs::exists(slow / "MACSKA.grd"));
  // With exceptions switched off, a missing or broken record gives a discarded value instead of a
  // throw. The assertion that follows stops the test before that value is indexed.
  const json record = json::parse(
      FileBytes(Contest() / "results" / "jury" / "macska" / "records" / "time_limit_exceeded" /
                "executions" / "MACSKA" / "slow" / "execution.json"),
      nullptr, false);
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["complete"], true);
  EXPECT_EQ(record["sandbox"]["kind"], "bubblewrap");
}

// Each program held to its folder's verdict: the mislabelled ones named.
TEST_F(VerifyTest, EachProgramIsHeldToTheVerdictItIsFiledUnder) {
  // The limit of 0.25 s sets the other numbers of this test: a looping program is killed at 0.25 +
  // 0.5 = 0.75 s. The two tests must differ so that WrongThenSpin can fail each in its own way.
  WriteTwoDistinctTests(Contest(), "0.25");
  // Filed, Name and Bytes make the program; Line is the complete console line it must produce.
  struct Case {
    const char* Filed;
    const char* Name;
    const char* Bytes;
    const char* Line;
  };
  // The table pins down what each folder demands. A time limit or a crash spoils wrong_answer even
  // when another test has a wrong answer, while run_time_error accepts a crash beside full marks.
  // The same script filed under several folders shows that the folder decides between ok and
  // FAILED.
  const Case cases[] = {
      {"accepted", "right", Right, "macska accepted/right: ok: full marks on every test"},
      {"accepted", "wrong", Wrong,
       "macska accepted/wrong: FAILED: filed as accepted, got a wrong answer on tests 1, 2"},
      {"accepted", "spin", Spin,
       "macska accepted/spin: FAILED: filed as accepted, got over the time limit on tests 1, 2"},
      {"wrong_answer", "wrong", Wrong,
       "macska wrong_answer/wrong: ok: a wrong answer on tests 1, 2"},
      // No answer, from a program that ended well, is a wrong one.
      {"wrong_answer", "silent", Silent,
       "macska wrong_answer/silent: ok: a wrong answer on tests 1, 2"},
      {"wrong_answer", "slow", WrongThenSpin,
       "macska wrong_answer/slow: FAILED: filed as wrong_answer, got a wrong answer on test 1; "
       "over the time limit on test 2"},
      {"wrong_answer", "crash", Crash,
       "macska wrong_answer/crash: FAILED: filed as wrong_answer, got crashed on tests 1, 2"},
      {"wrong_answer", "right", Right,
       "macska wrong_answer/right: FAILED: filed as wrong_answer, got full marks on every test"},
      {"time_limit_exceeded", "spin", Spin,
       "macska time_limit_exceeded/spin: ok: over the time limit on tests 1, 2"},
      {"time_limit_exceeded", "right", Right,
       "macska time_limit_exceeded/right: FAILED: filed as time_limit_exceeded, got full marks on "
       "every test"},
      {"run_time_error", "exit3", ExitThree,
       "macska run_time_error/exit3: ok: full marks on every test; crashed on tests 1, 2"},
      {"run_time_error", "segv", Segfault,
       "macska run_time_error/segv: ok: full marks on every test; crashed on tests 1, 2"},
      {"run_time_error", "right", Right,
       "macska run_time_error/right: FAILED: filed as run_time_error, got full marks on every "
       "test"},
      {"run_time_error", "spin", Spin,
       "macska run_time_error/spin: FAILED: filed as run_time_error, got over the time limit on "
       "tests 1, 2"},
  };
  // All programs are filed before the single run, so the cases also check that one program's
  // failure does not disturb the others.
  for (const Case& c : cases) Program(c.Filed, c.Name, c.Bytes);
  const RunResult run = Verify();
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  // One mislabelled program is enough for exit code 1, though many cases here are ok.
  EXPECT_EQ(run.ExitCode, 1) << run.Console << run.Errors;
  for (const Case& c : cases)
    EXPECT_TRUE(HasLine(run.Console, c.Line)) << c.Line << "\n" << run.Console;
  // The accepted program over the limit is the time limit's error too.
  EXPECT_TRUE(HasLine(run.Console, "macska: error: accepted/spin is over the time limit of 0.25 s"))
      << run.Console;
  // A program killed for time would pass only above the kill.
  EXPECT_TRUE(HasLine(run.Console,
                      "macska: time_limit_exceeded/spin: 0.75 s on test 1, killed at the limit "
                      "plus 0.5 s: it would pass only with a time limit above 0.75 s") ||
              HasLine(run.Console,
                      "macska: time_limit_exceeded/spin: 0.75 s on test 2, killed at the limit "
                      "plus 0.5 s: it would pass only with a time limit above 0.75 s"))
      << run.Console;
}

TEST_F(VerifyTest, TheJuryOfTheRightProgramsAloneExitsZero) {
  WriteTwoTestContest(Contest(), "1");
  Program("accepted", "right", Right);
  Program("wrong_answer", "wrong", Wrong);
  Program("run_time_error", "segv", Segfault);
  const RunResult run = Verify();
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  // The summary row lists every verdict the program got. Segfault earned two, and it is ok because
  // the one it is filed under is among them.
  EXPECT_TRUE(HasLine(run.Console, "macska  run_time_error/segv  accepted, run_time_error  ok"))
      << run.Console;
}

TEST_F(VerifyTest, ALimitUnderTwiceTheSlowestAcceptedTestIsWarnedOf) {
  // Burn uses at least 0.3 s, which is within 0.5 s, so it passes; but twice that is 0.6 s, more
  // than the limit, so the warning is due.
  WriteTwoTestContest(Contest(), "0.5");
  Program("accepted", "burn", Burn);
  const RunResult run = Verify();
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  // The search stops before the measured time, which differs from run to run.
  EXPECT_NE(run.Console.find("macska: warning: the time limit 0.50 s is less than twice the "
                             "slowest accepted test"),
            std::string::npos)
      << run.Console;
  // The same program under a limit of more than twice its time: no warning.
  WriteBytes(Contest() / "data" / "verseny.dat", CrLf({"1", "macska", "2", "2", "1", "1 1"}));
  // The contest file now gives a limit of 2 s, well above twice Burn's 0.3 s. No second skip is
  // needed, as the first run has shown that the sandbox works.
  const RunResult roomy = Verify();
  EXPECT_EQ(roomy.ExitCode, 0) << roomy.Console << roomy.Errors;
  EXPECT_EQ(roomy.Console.find("warning"), std::string::npos) << roomy.Console;
  // Ending at "0.3" accepts any measured time from 0.30 to 0.39 s.
  EXPECT_NE(roomy.Console.find("macska: time limit 2.00 s, slowest accepted test 0.3"),
            std::string::npos)
      << roomy.Console;
}

TEST_F(VerifyTest, JsonHoldsEveryProgramAndTheTaskMarginsAndARunAgainStartsAfresh) {
  WriteTwoTestContest(Contest(), "0.25");
  Program("accepted", "right", Right);
  Program("time_limit_exceeded", "spin", Spin);
  Program("time_limit_exceeded", "gone", Spin);
  const RunResult first = Verify({"--json"});
  if (VerifySandboxMissing(first)) GTEST_SKIP() << "no sandbox here: " << first.Errors;
  EXPECT_EQ(first.ExitCode, 0) << first.Console << first.Errors;
  // Shows that the first run did leave results for this program; without it, their absence after
  // the second run would prove nothing.
  EXPECT_TRUE(fs::exists(JuryOut() / "time_limit_exceeded" / "gone"));
  // Only the jury's file is taken away. Its results stay on disk for the second run to clear.
  fs::remove(Jury() / "time_limit_exceeded" / "gone");
  const RunResult run = Verify({"--json"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  // The whole console output is parsed, so a single line of ordinary text beside the document
  // would fail the test.
  const json document = json::parse(run.Console, nullptr, false);
  ASSERT_TRUE(document.is_object()) << run.Console;
  EXPECT_EQ(document["ok"], 2);
  EXPECT_EQ(document["failed"], 0);
  EXPECT_EQ(document["not_verified"], 0);
  // An assertion, not an expectation, because the entries are indexed next. The accepted program
  // comes before the one filed as time_limit_exceeded.
  ASSERT_EQ(document["programs"].size(), 2u);
  const json& right = document["programs"][0];
  EXPECT_EQ(right["task"], "macska");
  EXPECT_EQ(right["expected"], "accepted");
  EXPECT_EQ(right["program"], "right");
  EXPECT_EQ(right["result"], "ok");
  // An array, since a program can earn several verdicts at once.
  EXPECT_EQ(right["got"], json::array({"accepted"}));
  EXPECT_TRUE(right["problem"].is_null());
  ASSERT_EQ(right["tests"].size(), 2u);
  EXPECT_EQ(right["tests"][0]["test"], "1");
  EXPECT_EQ(right["tests"][0]["verdict"], "correct");
  EXPECT_EQ(right["tests"][0]["full_marks"], true);
  EXPECT_EQ(right["tests"][0]["exit_code"], 0);
  EXPECT_TRUE(right["tests"][0]["killed_by"].is_null());
  const json& spin = document["programs"][1];
  EXPECT_EQ(spin["got"], json::array({"time_limit_exceeded"}));
  // Test 2 was stopped for its processor time, whereas killed_by is null for a program that ended
  // by itself. A single test's verdict is spelled "time-limit", the program's
  // "time_limit_exceeded".
  EXPECT_EQ(spin["tests"][1]["killed_by"], "cpu");
  EXPECT_EQ(spin["tests"][1]["verdict"], "time-limit");
  ASSERT_EQ(document["tasks"].size(), 1u);
  const json& task = document["tasks"][0];
  EXPECT_EQ(task["task"], "macska");
  // 0.25 is exact in binary, so comparing for equality is sound here; a limit such as 0.3 would
  // depend on rounding.
  EXPECT_EQ(task["time_limit_seconds"], 0.25);
  EXPECT_EQ(task["slowest_accepted"]["program"], "right");
  EXPECT_EQ(task["margin"], "ok");
  EXPECT_EQ(task["accepted_over_limit"], json::array());
  ASSERT_EQ(task["time_limit_exceeded"].size(), 1u);
  EXPECT_EQ(task["time_limit_exceeded"][0]["program"], "spin");
  EXPECT_EQ(task["time_limit_exceeded"][0]["killed"], true);
  // Capped by the kill at the limit plus 0.5 s, whatever it used past it.
  EXPECT_LE(task["time_limit_exceeded"][0]["cpu_seconds"].get<double>(), 0.75);
  // Each verify starts from the jury's files: nothing of the earlier one is
  // kept, and the program taken away leaves nothing behind.
  EXPECT_FALSE(fs::exists(JuryOut() / "time_limit_exceeded" / "gone"));
  // A folder named old may remain after a run, but it must hold nothing. The walk covers every
  // depth, and it passes as well when there is no such folder.
  for (const auto& entry : fs::recursive_directory_iterator(JuryOut())) {
    if (entry.path().filename() == "old") {
      EXPECT_TRUE(fs::is_empty(entry.path())) << entry.path();
    }
  }
}

TEST_F(VerifyTest, ProgramsWhoseNamesOrFilesCannotBeTakenAreNotVerifiedAndNamed) {
  WriteTwoTestContest(Contest(), "1");
  // The control: a good program that must still be verified among all the refused ones.
  Program("accepted", "right", Right);
  Program("accepted", ".hidden", Right);
  Program("accepted", "-rf", Right);
  // An upper-case extension is taken like a lower-case one, and the program is run as it stands.
  Program("accepted", "BIG.EXE", Right);
  // A program that does not compile has been judged, so it is FAILED; a name that cannot be used
  // is "not verified" instead.
  Program("accepted", "broken.cpp", "int main( {\n");
  Program("accepted", "notes.txt", "the jury's notes\n");
  // The literal ends in one control byte, while the expected line holds the four characters \x07
  // that the console shows for it.
  Program("accepted", "bell\x07", Right);
  // Without their extensions this file and the next have the same name, and so would share one run
  // folder. Neither is preferred over the other.
  Program("accepted", "twice.py", "print(0)\n");
  Program("accepted", "twice", Right);
  // The target exists and is a good program, so being a link is the sole reason for the refusal.
  fs::create_symlink(Jury() / "accepted" / "right", Jury() / "accepted" / "linked");
  fs::create_directories(Jury() / "accepted_maybe");
  fs::create_directories(Contest() / "jury" / "labirint");
  // A second folder for the same task, differing only in case. The program inside is a correct
  // one, so if the folder were read by mistake its line would appear on the console.
  WriteBytes(Contest() / "jury" / "MACSKA" / "accepted" / "other", Right);
  const RunResult run = Verify();
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  EXPECT_EQ(run.ExitCode, 1) << run.Console << run.Errors;
  for (const std::string line :
       {"macska accepted/right: ok: full marks on every test",
        "macska accepted/.hidden: not verified: a name beginning with \".\" names no program",
        "macska accepted/-rf: not verified: a name beginning with \"-\" would read as an option",
        "macska accepted/bell\\x07: not verified: a control character in its name",
        "macska accepted/BIG.EXE: ok: full marks on every test",
        "macska accepted/notes.txt: FAILED: filed as accepted, got not compiled: .txt is no "
        "language of compile (see gradkit compile --list-languages)",
        "macska accepted/linked: not verified: a symbolic link, not a file of the jury's own",
        "macska accepted/twice: not verified: another file of macska/accepted is named twice too: "
        "neither is verified",
        "macska accepted/twice.py: not verified: another file of macska/accepted is named twice "
        "too: neither is verified"}) {
    EXPECT_TRUE(HasLine(run.Console, line)) << line << "\n" << run.Console;
  }
  // Complaints about whole folders go to the error output, while those about single programs are
  // lines of the console report.
  EXPECT_NE(run.Errors.find("gradkit verify: jury/macska/accepted_maybe: no verdict of the "
                            "jury's folders"),
            std::string::npos)
      << run.Errors;
  EXPECT_NE(run.Errors.find("gradkit verify: jury/MACSKA: the folder macska is the task's "
                            "already"),
            std::string::npos)
      << run.Errors;
  EXPECT_EQ(run.Console.find("accepted/other"), std::string::npos) << run.Console;
  EXPECT_NE(run.Errors.find("gradkit verify: jury/labirint: no task of that name in the contest "
                            "file"),
            std::string::npos)
      << run.Errors;
  EXPECT_TRUE(HasLine(run.Console, "macska  accepted/broken.cpp  compile error  FAILED"))
      << run.Console;
  // The rest of the line is the compiler's own message, so only its beginning is compared.
  EXPECT_NE(run.Console.find("\nmacska accepted/broken.cpp: FAILED: filed as accepted, got "
                             "compile error: "),
            std::string::npos)
      << run.Console;
  // A refused name must not reach the file system either: no run folder is made for it.
  EXPECT_FALSE(fs::exists(JuryOut() / "accepted" / ".hidden"));
  EXPECT_FALSE(fs::exists(JuryOut() / "accepted" / "-rf"));
}

// Exit 2: nothing could be verified.
TEST_F(VerifyTest, NothingToVerifyExitsTwo) {
  // None of the three runs here checks for a missing sandbox, though that gives exit code 2 as
  // well; the expected messages tell the cases apart.
  WriteTwoTestContest(Contest(), "1");
  const RunResult none = Verify();
  EXPECT_EQ(none.ExitCode, 2) << none.Console << none.Errors;
  EXPECT_NE(none.Errors.find("gradkit verify: no jury folder "), std::string::npos) << none.Errors;

  // An empty verdict folder is a different case from no jury folder, and has a message of its own.
  fs::create_directories(Jury() / "accepted");
  const RunResult empty = Verify();
  EXPECT_EQ(empty.ExitCode, 2) << empty.Console << empty.Errors;
  EXPECT_NE(empty.Errors.find("gradkit verify: no jury program to verify in "), std::string::npos)
      << empty.Errors;

  // A grader that is not placed grades nothing.
  Program("accepted", "right", Right);
  // From here on a program is found but cannot be graded, so the reason is given on its console
  // line, not as an error about the folders.
  fs::remove(Contest() / "data" / "macska.exe");
  const RunResult unplaced = Verify();
  EXPECT_EQ(unplaced.ExitCode, 2) << unplaced.Console << unplaced.Errors;
  EXPECT_TRUE(HasLine(unplaced.Console,
                      "macska accepted/right: not verified: no grader is placed for the task as "
                      "macska.exe (see gradkit place)"))
      << unplaced.Console;
}

TEST_F(VerifyTest, ATaskNamedWithoutJuryProgramsIsNamed) {
  WriteTwoTestContest(Contest(), "1");
  // The contest file is replaced by one of two tasks. The second, sziget, has an entry here but no
  // jury folder.
  WriteBytes(Contest() / "data" / "verseny.dat",
             CrLf({"2", "macska", "1", "2", "1", "1 1", "sziget", "1", "2", "1", "1 1"}));
  Program("accepted", "right", Right);
  // MACSKA is given in upper case though the contest file has macska, so this also checks that
  // case does not matter in --task.
  const RunResult run = Verify({"--task", "MACSKA", "--task", "sziget"});
  if (VerifySandboxMissing(run)) GTEST_SKIP() << "no sandbox here: " << run.Errors;
  // The one program is ok, yet the exit code is 1: a task asked for by name and left unverified
  // counts as a failure.
  EXPECT_EQ(run.ExitCode, 1) << run.Console << run.Errors;
  EXPECT_TRUE(HasLine(run.Console, "macska accepted/right: ok: full marks on every test"))
      << run.Console;
  EXPECT_NE(run.Errors.find("gradkit verify: task sziget: no jury program in "), std::string::npos)
      << run.Errors;
}

// Earlier runs that cannot be removed are never run over: their programs
// are not verified, and the reason is said.
TEST_F(VerifyTest, EarlierRunsThatCannotBeRemovedAreNotRunOver) {
  WriteTwoTestContest(Contest(), "1");
  Program("accepted", "right", Right);
  const fs::path stuck = JuryOut() / "stuck";
  fs::create_directories(stuck);
  // An immutable directory cannot be removed even by root, whom plain permission bits would not
  // stop. Setting the flag needs privilege and a file system that supports it, hence the skip.
  const RunResult immutable = RunCommand({"/usr/bin/chattr", "+i", stuck.string()}, tree_.Root());
  if (immutable.ExitCode != 0) {
    GTEST_SKIP() << "chattr +i cannot make a directory immutable here: " << immutable.Errors;
  }
  const RunResult run = Verify();
  // Cleared straight after the run, before any expectation, because nothing can delete the
  // directory while the flag is set.
  RunCommand({"/usr/bin/chattr", "-i", stuck.string()}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 2) << run.Console << run.Errors;
  EXPECT_TRUE(HasLine(run.Console, "macska accepted/right: not verified: the earlier runs in " +
                                       JuryOut().string() +
                                       " cannot be removed: Operation not permitted"))
      << run.Console;
}

TEST_F(VerifyTest, BadArgumentsExitThree) {
  WriteTwoTestContest(Contest(), "1");
  Program("accepted", "right", Right);
  const std::string contest = Contest().string();
  // The last three cases are about overlapping folders: output inside the contest's data, a jury
  // inside the folder that each run clears, and an output path whose ".." leads back to the
  // contest itself.
  const std::vector<std::vector<std::string>> cases = {
      {"verify"},
      {"verify", contest, "--io", "pipes"},
      {"verify", contest, "--jobs", "0"},
      {"verify", contest, "--no-such-option"},
      {"verify", contest, "--out", (Contest() / "data" / "out").string()},
      // The jury folder inside the runs' folder would be removed with them.
      {"verify", contest, "--jury", (Contest() / "results" / "jury" / "mine").string()},
      {"verify", contest, "--out", (Contest() / "jury" / "..").string()},
  };
  for (const auto& arguments : cases) {
    // Gradkit is called directly, since Verify would add the contest and a valid --jobs to every
    // case.
    const RunResult run = Gradkit(arguments, tree_.Root());
    EXPECT_EQ(run.ExitCode, 3) << ::testing::PrintToString(arguments) << run.Errors;
  }
  // After all the refusals the jury's program is still there, so no case got as far as clearing a
  // folder.
  EXPECT_TRUE(fs::exists(Jury() / "accepted" / "right"));
}

// Without root the sandbox holds less: verify says so as run does, once,
// and refuses what it cannot hold as run does.
TEST_F(VerifyTest, WithoutRootTheWeakerSandboxIsSaidAndWhatItCannotHoldRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test becomes another user, which needs root";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv(1) is not installed";
  WriteTwoTestContest(Contest(), "1");
  // copy_file throws when its target exists, so the old grader has to go first. The copy lies
  // inside the tree, where the other user can be given access to it.
  fs::remove(Contest() / "data" / "macska.exe");
  fs::copy_file(GraderProgram(), Contest() / "data" / "macska.exe");
  Program("accepted", "right", Right);
  Program("wrong_answer", "wrong", Wrong);
  const std::string gradkit = CopyGradkit(tree_.Root()).string();
  // Opened up only after every file is in place, as later ones would not be covered. Links are
  // left out because permissions follows a link and would change its target, which may lie outside
  // the tree.
  for (const auto& entry : fs::recursive_directory_iterator(tree_.Root())) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  // The walk above visits what is inside the root but not the root itself, and without access to
  // it the other user could reach nothing.
  fs::permissions(tree_.Root(), fs::perms::all, fs::perm_options::add);
  // The user and group ids are both changed and root's extra groups dropped, so that no privilege
  // is left over. "contest" is relative to the tree's root, where the command is started.
  const std::vector<std::string> nobody = {"setpriv", "--reuid", "65534",
                                           "--regid", "65534",   "--clear-groups",
                                           gradkit,   "verify",  "contest"};
  const RunResult run = RunCommand(nobody, tree_.Root());
  if (VerifySandboxMissing(run)) {
    GTEST_SKIP() << "no user namespaces for other users: " << run.Errors;
  }
  EXPECT_EQ(run.ExitCode, 0) << run.Console << run.Errors;
  const std::string weaker = "gradkit verify: weaker: cgroup: none";
  const std::size_t said = run.Errors.find(weaker);
  EXPECT_NE(said, std::string::npos) << run.Errors;
  // The search resumes one character past the first match, so it finds only a repetition.
  EXPECT_EQ(run.Errors.find(weaker, said + 1), std::string::npos) << "said twice:\n" << run.Errors;
  // The warning must carry the name of the command the user typed, not that of run.
  EXPECT_EQ(run.Errors.find("gradkit run:"), std::string::npos) << run.Errors;

  std::vector<std::string> more = nobody;
  more.insert(more.end(), {"--processes", "4"});
  // Without a cgroup a limit of 4 processes cannot be held, so the programs are refused, not run
  // under a looser limit. With nothing verified, the exit code is 2.
  const RunResult refused = RunCommand(more, tree_.Root());
  EXPECT_EQ(refused.ExitCode, 2) << refused.Console << refused.Errors;
  EXPECT_TRUE(HasLine(refused.Console,
                      "macska accepted/right: not verified: not run whole (see the messages "
                      "above)"))
      << refused.Console;
  EXPECT_NE(refused.Errors.find("gradkit verify: "), std::string::npos) << refused.Errors;
}

}  // namespace
}  // namespace grader::testing
