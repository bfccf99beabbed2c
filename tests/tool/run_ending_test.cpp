// The words of how a run ended and why, from an execution record as it is
// read back (its streams in their shown form): every ending with its
// limits, and each piece of evidence the record holds.
#include "tool/records/run_ending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grader::tool {
namespace {

// Tests the wording drawn from an execution record: RunEnding says how a run ended, and RunReason
// adds what the record shows of why. The helpers build one base record and tests that either
// exited or were killed, and each case changes just the fields it is about. Both tests collect
// cases in a table and compare exact strings in a loop, so a change of wording, rounding or
// punctuation fails here.
ExecutionRecord Record() {
  ExecutionRecord record;
  record.Task = "MACSKA";
  record.ProgramKind = "elf";
  record.Io = "files";
  record.TimeLimitSeconds = 5;
  record.CpuKillSeconds = 5.5;
  record.WallLimitSeconds = 22;
  record.MemoryBytes = 256ull << 20;
  record.Processes = 16;
  record.OutputLimitBytes = 1536ull << 10;  // 1.5 MiB
  return record;
}

// Output is "written", so no case gets the hint about a missing answer unless it sets Output to
// "absent" itself.
ExecutionTest Exited(int code) {
  ExecutionTest test;
  test.ExitCode = code;
  test.Output = "written";
  return test;
}

// Signal 9 is set beside KilledBy, so the expected words also show that the named limit wins over
// "crashed, signal 9".
ExecutionTest Killed(const std::string& by) {
  ExecutionTest test;
  test.KilledBy = by;
  test.Signal = 9;
  test.Output = "absent";
  return test;
}

TEST(RunEnding, SaysHowEachRunEndedWithItsLimit) {
  ExecutionTest crashed;
  crashed.Signal = 11;
  ExecutionTest unknownSignal;
  unknownSignal.Signal = 99;
  // Limits are shown in readable units: 1536 << 10 is 1572864 bytes, printed as 1.50 MiB. The CPU
  // row gives both the limit and the later kill point, and signal 99 has no name to put in
  // brackets.
  const std::vector<std::pair<ExecutionTest, std::string>> cases = {
      {Exited(0), "exit 0"},
      {Exited(3), "exit 3"},
      {crashed, "crashed, signal 11 (Segmentation fault)"},
      {unknownSignal, "crashed, signal 99"},
      {Killed("cpu"), "killed for CPU time (limit 5.00 s, killed at 5.50 s)"},
      {Killed("wall"), "killed for wall time (limit 22.00 s)"},
      {Killed("memory"), "killed for memory (limit 256 MiB)"},
      {Killed("output"), "killed for output (limit 1.50 MiB)"},
      {Killed("processes"), "killed for processes (limit 16)"},
      {ExecutionTest{}, "not started"},
  };
  for (const auto& [test, words] : cases) EXPECT_EQ(RunEnding(test, Record()), words);
  EXPECT_TRUE(ExitedZero(Exited(0)));
  EXPECT_FALSE(ExitedZero(Exited(1)));
  EXPECT_FALSE(ExitedZero(Killed("wall")));
}

TEST(RunReason, TellsWhatTheRecordShowsOfWhy) {
  struct Case {
    std::string Name;
    ExecutionRecord Record;
    ExecutionTest Test;
    // Each is expected from RunReason's default detail, Grouped from ReasonDetail::Grouped. They
    // differ only in the byte count, which grouped words omit, so runs that printed different
    // amounts read the same.
    std::string Each;
    std::string Grouped;
  };
  std::vector<Case> cases;
  cases.push_back({"clean", Record(), Exited(0), "", ""});
  {
    ExecutionTest test = Exited(0);
    test.Output = "absent";
    // An escape such as \x0D counts as the one byte it stands for: five plain characters and two
    // escapes make 7 bytes, though the string holds 13 characters.
    test.Stdout = "1 2 3\\x0D\\x0A";
    const std::string tail = "to standard output and no MACSKA.ki: an --io stdio program?";
    cases.push_back({"stdout", Record(), test, "wrote 7 bytes " + tail, "wrote " + tail});
    test.Stdout = "\\";  // a stray backslash of a hand-made record is one byte
    cases.push_back({"one byte", Record(), test, "wrote 1 byte " + tail, "wrote " + tail});
    // At 4096 bytes the count is worded as a lower bound, "or more".
    test.Stdout = std::string(4096, 'x');
    cases.push_back({"kept", Record(), test, "wrote 4096 bytes or more " + tail, "wrote " + tail});
    ExecutionTest flood = Killed("output");  // ended for its output: no hint
    flood.Stdout = test.Stdout;
    cases.push_back({"flood", Record(), flood, "", ""});
    ExecutionRecord stdio = Record();
    stdio.Io = "stdio";
    cases.push_back({"stdio", stdio, test, "", ""});
  }
  {
    ExecutionRecord script = Record();
    script.ProgramKind = CrScriptKind;
    ExecutionTest test = Exited(1);
    // Only the text before the first escaped line feed is quoted, so "more" is dropped. The line
    // ending reason comes first, joined by a semicolon.
    test.Stderr = "bwrap: execvp ./MACSKA.exe: No such file or directory\\x0Amore";
    const std::string words =
        "the #! line ends in CR LF; the sandbox said \"bwrap: execvp ./MACSKA.exe: No such file "
        "or directory\"";
    cases.push_back({"cr", script, test, words, words});
  }
  {
    ExecutionTest test;
    test.Stderr = "bubblewrap: bwrap: Creating new namespace failed\\x0A";
    cases.push_back({"not started by the sandbox", Record(), test,
                     "bubblewrap: bwrap: Creating new namespace failed",
                     "bubblewrap: bwrap: Creating new namespace failed"});
    ExecutionRecord text = Record();
    // The reason is this text without its leading "not started: ", which RunEnding already says.
    text.ProgramKind = "not started: neither an ELF executable nor a #! script";
    cases.push_back({"no kind", text, ExecutionTest{}, "neither an ELF executable nor a #! script",
                     "neither an ELF executable nor a #! script"});
  }
  {
    ExecutionTest test = Exited(2);
    test.Stderr = "its own words\\x0A";  // no reason: a program's own error
    cases.push_back({"own stderr", Record(), test, "", ""});
    const std::string missing = "a command or the #! line's interpreter not found";
    cases.push_back({"127", Record(), Exited(127), missing, missing});
    cases.push_back(
        {"126", Record(), Exited(126), "found but not executable", "found but not executable"});
    ExecutionTest killed = Killed("cpu");
    // With KilledBy set, exit code 127 must not bring up the "not found" reason.
    killed.ExitCode = 127;
    cases.push_back({"killed", Record(), killed, "", ""});
    ExecutionTest refused = Exited(0);
    refused.Output = "refused: a symbolic link";
    cases.push_back({"refused", Record(), refused, "its answer refused: a symbolic link",
                     "its answer refused: a symbolic link"});
  }
  for (const Case& test : cases) {
    EXPECT_EQ(RunReason(test.Test, test.Record), test.Each) << test.Name;
    EXPECT_EQ(RunReason(test.Test, test.Record, ReasonDetail::Grouped), test.Grouped) << test.Name;
  }
}

}  // namespace
}  // namespace grader::tool
