/*
 * Compares what a run recorded with what now lies in the contestant's directory. CheckExecution
 * goes through stages and returns at the first that fails: the record is found, readable and
 * complete, and the directory opens. Only then are the files of the recorded tests compared by
 * digest, and the directory is searched for run files that no recorded test accounts for. File
 * differences are gathered rather than ending the check, so the report can name them together.
 */
#include "tool/report/execution_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "tool/contest/grader_step.h"
#include "tool/records/execution_record.h"
#include "tool/records/run_ending.h"
#include "tool/records/sha256.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

constexpr std::size_t FileLimit = std::size_t{1} << 30;

// The order decides what is said when several fields are set: a test with both KilledBy and Signal
// is told of as killed, not as crashed. An exit code of 0 falls through to the empty text.
std::string EndOf(const ExecutionTest& test) {
  if (test.KilledBy == "cpu") return "killed for processor time";
  if (test.KilledBy == "wall") return "killed for wall time";
  if (!test.KilledBy.empty()) return "killed for " + test.KilledBy;
  if (test.Signal) return fmt::format("crashed (signal {})", *test.Signal);
  if (test.Status == 1 && !test.ExitCode) return "not started";
  if (test.ExitCode && *test.ExitCode != 0) return fmt::format("exit {}", *test.ExitCode);
  return {};
}

// Whether `name` in the contestant's directory holds exactly what the run
// left under it: a digest, or nothing at all for an empty one.
bool Holds(int directory, const std::string& name, const std::string& digest) {
  // Absence is looked up in the directory's listing, because a failed read would not tell a
  // missing file from an unreadable one.
  if (digest.empty()) {
    const std::vector<std::string> names = NamesAt(directory);
    return std::find(names.begin(), names.end(), name) == names.end();
  }
  const auto bytes = ReadFileAt(directory, name, FileLimit);
  return bytes && Sha256Hex(*bytes) == digest;
}

}  // namespace

ExecutionCheck CheckExecution(const ExecutionRead& read, const ContestPaths& paths,
                              const ContestTask& task, const Contestant& contestant) {
  ExecutionCheck check;
  if (!read.Found) return check;
  check.Recorded = true;
  if (!read.Readable) {
    check.Run = "changed after running";
    check.Problems.push_back("the execution record cannot be read");
    return check;
  }
  const ExecutionRecord& record = read.Record;
  for (const ExecutionTest& test : record.Tests) {
    // What the record shows of why, after the ending: "exit 1: the #! line
    // ends in CR LF".
    const std::string reason = RunReason(test, record);
    const std::string end = EndOf(test);
    // An entry is pushed even when it is empty, so that positions keep step with record.Tests. A
    // clean exit with a reason becomes "exit 0: " and the reason, since the reason needs an ending
    // before it.
    check.Ends.push_back(reason.empty() ? end : (end.empty() ? "exit 0" : end) + ": " + reason);
  }
  if (!record.Complete) {
    check.Run = "run incomplete";
    check.Problems.push_back("the run was ended before every test was run");
    return check;
  }
  std::string error;
  const DirectoryHandle directory = OpenDirectories(contestant.Directory, {}, false, error);
  if (!directory.Open()) {
    check.Run = "changed after running";
    check.Problems.push_back("the contestant's directory cannot be read: " + error);
    return check;
  }
  // Names go in whether or not their files match, so the search below does not report a changed
  // file a second time.
  std::vector<std::string> owned;
  for (const ExecutionTest& test : record.Tests) {
    const GraderFiles files = GraderTestFiles(paths.Data, task.Name, test.Test);
    owned.push_back(files.Output);
    owned.push_back(files.TimeRecord);
    // Any other state of the output passes an empty digest, which makes Holds demand that no such
    // file exists.
    const bool written = test.Output == "written";
    if (!Holds(directory.Get(), files.Output, written ? test.OutputSha256 : "")) {
      check.Problems.push_back(
          fmt::format("test {}: {} {}", test.Test, ShownText(files.Output),
                      written ? "changed after running" : "was not written by the run"));
    }
    if (!Holds(directory.Get(), files.TimeRecord, test.RecordSha256)) {
      check.Problems.push_back(
          fmt::format("test {}: {} changed after running", test.Test, ShownText(files.TimeRecord)));
    }
  }
  std::vector<std::string> names = NamesAt(directory.Get());
  // Sorting keeps the order of the problems independent of the order in which the directory lists
  // its names.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (RunFileName(name, task.Name) &&
        std::find(owned.begin(), owned.end(), name) == owned.end()) {
      check.Problems.push_back(fmt::format("{} was not written by the run", ShownText(name)));
    }
  }
  if (!check.Problems.empty()) check.Run = "changed after running";
  return check;
}

std::vector<std::string> RunNotes(const ExecutionRead& read, const ContestTask& task) {
  std::vector<std::string> notes;
  if (!read.Readable) return notes;
  // A run without a sandbox gets only this note, even if weaker limits are recorded too. Otherwise
  // two weaker limits for a task "sum" give "sum: run with 2 weaker limits".
  if (read.Record.SandboxKind == "none") {
    notes.push_back(task.Name +
                    ": run without the sandbox (--no-sandbox), for trusted programs only");
  } else if (!read.Record.Weaker.empty()) {
    notes.push_back(fmt::format("{}: run with {} weaker limit{}", task.Name,
                                read.Record.Weaker.size(),
                                read.Record.Weaker.size() == 1 ? "" : "s"));
  }
  return notes;
}

}  // namespace grader::tool
