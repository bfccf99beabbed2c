/*
 * Runs the chosen contestants' programs on their tests in the sandbox and records each run.
 * RunContest picks the jobs, reads the tests, prepares sandbox, locks, scratch directory and
 * signal handlers, and lets WorkInSlots call RunJob with a worker and a slot for each job. RunJob
 * writes the execution record twice: unfinished before earlier files move, and complete after the
 * last test. The jobs share a Runner whose test data no longer changes, and each stores its result
 * in its own vector element. An ending signal reaches them through `endingSignal`.
 */
#include "tool/run/run_contest.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "files/text.h"
#include "grading/test_preparation.h"
#include "tool/contest/contestant_file.h"
#include "tool/contest/grader_step.h"
#include "tool/contest/job_list.h"
#include "tool/records/compilation_record.h"
#include "tool/records/execution_record.h"
#include "tool/records/generations.h"
#include "tool/records/job_lock.h"
#include "tool/records/provenance.h"
#include "tool/records/run_time.h"
#include "tool/records/sha256.h"
#include "tool/records/time_record.h"
#include "tool/run/run_summary.h"
#include "tool/sandbox/box.h"
#include "tool/sandbox/reclaim.h"
#include "tool/sandbox/slot_workers.h"
#include "tool/sandbox/slots.h"
#include "tool/system/directory_files.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t ProgramLimit = 1ull << 30;
constexpr std::array<int, 3> EndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The last ending signal received, 0 while there is none. Atomic because the handler writes it
// while worker threads read it.
std::atomic<int> endingSignal{0};

void OnEndingSignal(int signal) {
  endingSignal.store(signal);
}

// One test of a task, its files as the grader names them and its input.
struct TaskTest {
  GraderFiles Files;
  std::string Input;
  std::string InputSha256;
};

// When Error is set, Tests may hold only the tests before the bad one, so RunJob looks at Error
// first.
struct TaskData {
  std::vector<TaskTest> Tests;
  std::string Error;  // why the task cannot be run
};

// The references point to locals and parameters of RunContest, which outlive the work in the
// slots. The map is const, so the workers read it without a lock.
struct Runner {
  const RunOptions& Options;
  const Sandbox& Box;
  const std::map<std::string, TaskData>& Tasks;
  ChildRegistry Children;
  std::string Base;  // the run's own scratch directory
  RunProgress& Progress;
};

ExecutionRecord NewRecord(const Runner& runner, const ContestJob& job, const Slot& slot) {
  const SandboxOptions& limits = runner.Box.Options;
  ExecutionRecord record;
  record.Task = job.Task->Name;
  record.Contestant = ListedName(job.Who->Name);
  record.SandboxKind = runner.Box.Boxed ? "bubblewrap" : "none";
  record.Bubblewrap = runner.Box.Version;
  record.Cgroup = CgroupKindName(runner.Box.Cgroups.Kind);
  // The slot's user is recorded only where it applies: run by root, with a box.
  if (runner.Box.Root && runner.Box.Boxed) record.Uid = slot.Uid;
  record.Weaker = runner.Box.Weaker;
  if (runner.Box.Boxed) {
    record.Guards.SyscallFilter = RefusedByFilter(runner.Box.Filter);
    record.Guards.OneProcess = runner.Box.OneProcess;
  }
  record.Io = runner.Options.Limits.Stdio ? "stdio" : "files";
  const auto limit = static_cast<double>(job.Task->TimeLimit.Value);
  record.TimeLimitSeconds = limit;
  // A time limit of 2 gives a CPU kill at 2.5 seconds and, unless a wall limit was chosen, a wall
  // limit of 4 * 2 + 2 = 10 seconds.
  record.CpuKillSeconds = limit + 0.5;
  record.WallLimitSeconds = runner.Options.Limits.WallLimit.value_or(4 * limit + 2);
  record.MemoryBytes = limits.MemoryBytes;
  record.Processes = limits.Processes;
  record.OutputLimitBytes = limits.OutputBytes;
  record.SpaceBytes = limits.SpaceBytes;
  // A task named without a placed grader gets an empty grader path.
  record.Origin = RunProvenance(job.Task->Placed ? job.Task->Grader : std::string());
  return record;
}

// The pauses before each new try of a box that did not start: a fork that
// failed for want of processes, say, is often over soon.
constexpr std::array<std::chrono::milliseconds, 3> StartRetries = {std::chrono::milliseconds(100),
                                                                   std::chrono::milliseconds(500),
                                                                   std::chrono::milliseconds(2000)};

// The tests make the first GRADKIT_TEST_BOX_FAILS starts of boxes fail.
bool TestBoxFails() {
#ifdef GRADKIT_TEST_SEAMS
  // Read from the environment once and shared by the workers, so the count covers the starts of
  // the whole process.
  static std::atomic<int> failures{[] {
    const char* count = std::getenv("GRADKIT_TEST_BOX_FAILS");
    return count != nullptr ? std::atoi(count) : 0;
  }()};
  // fetch_sub returns the value before the subtraction: a count of 2 fails two starts and lets the
  // third through.
  return failures.fetch_sub(1) > 0;
#else
  return false;
#endif
}

BoxResult TryBox(Runner& runner, const BoxTest& box) {
  if (TestBoxFails()) {
    BoxResult result;
    result.Trouble = "bubblewrap: Creating new namespace failed: Resource temporarily unavailable";
    return result;
  }
  return RunInBox(runner.Box, box, runner.Children, endingSignal);
}

// Runs the test in its box, trying again while the box does not start.
BoxResult RunStartingBox(Runner& runner, const BoxTest& box) {
  // Makes at most four tries, with 2.6 seconds of pauses in all. When none starts, the last result
  // goes back with Started false and its Trouble for the message.
  BoxResult result = TryBox(runner, box);
  for (const std::chrono::milliseconds pause : StartRetries) {
    // A box that started is never run again, however its program ended.
    if (result.Started || result.Interrupted) break;
    const auto until = std::chrono::steady_clock::now() + pause;
    // Waits in steps of 10 ms, so that a signal cuts even the two-second pause short.
    while (std::chrono::steady_clock::now() < until && endingSignal.load() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (endingSignal.load() != 0) break;
    result = TryBox(runner, box);
  }
  return result;
}

// Runs one task of one contestant; the reason when it could not be run
// whole, empty when it was (or when there is no program to run). `kept` is
// the job's execution record, as far as it was made.
std::string RunJob(Runner& runner, const ContestJob& job, const Slot& slot, int worker,
                   std::optional<ExecutionRecord>& kept) {
  const ContestTask& task = *job.Task;
  // RunContest has put an entry in the map for each chosen task, failed ones included, so at()
  // finds it; unlike operator[], it cannot insert while other workers read.
  const TaskData& data = runner.Tasks.at(task.Name);
  if (!data.Error.empty()) return data.Error;
  // The program as the grader, working in the contestant's directory, finds it.
  const ContestantFile program = ReadContestantFile(*job.Who, task.Name + ".exe", ProgramLimit);
  // With an empty Problem the job counts neither as failed nor as run, and `kept` stays empty.
  if (!program.Found) return program.Problem;  // no program: nothing to run

  std::string error;
  const DirectoryHandle records = OpenDirectories(
      runner.Options.Paths.Out, ExecutionDirectoryNames(task.Name, job.Who->Name), true, error);
  if (!records.Open()) return "the execution directory cannot be made: " + error;
  // One run of a job at a time, here or on another host.
  const JobLockTaken lock = TakeRunLock(records.Get());
  // `lock` stays in scope to the end of RunJob, so it covers the moves, the tests and both writes
  // of the record.
  if (lock.Busy) return "skipped: it is being run now by " + lock.Holder;
  if (!lock.Lock.Held()) return lock.Error;
  const DirectoryHandle old = OpenDirectories(
      runner.Options.Paths.Out, {"executions", task.Name, job.Who->Name, "old"}, true, error);
  const DirectoryHandle contestant = OpenDirectories(job.Who->Directory, {}, false, error);
  if (!old.Open() || !contestant.Open()) return "a directory cannot be opened: " + error;
  // A run ended while it moved the earlier files: its move is finished first.
  const ExecutionRead previous = ReadExecutionRecord(records.Get(), ".");
  // Has to come before the new record is written to the same directory: the list of files still to
  // be moved is known only from the record that is there now.
  if (previous.Readable && !previous.Record.Complete &&
      !FinishEarlierMove(contestant.Get(), old.Get(), previous.Record.Earlier, error)) {
    return "the earlier files of an ended run cannot be moved away: " + error;
  }

  // Built inside `kept`, so that the caller sees what was recorded even when one of the returns
  // below ends the job early.
  ExecutionRecord& record = kept.emplace(NewRecord(runner, job, slot));
  const std::string label = ListedName(job.Who->Name) + " " + ShownText(task.Name);
  std::string bytes;
  // The program is there but cannot be used: the job goes on without running it, and the record
  // says why.
  if (!program.Problem.empty()) {
    record.ProgramKind = "not started: " + program.Problem;
  } else {
    bytes = program.Bytes;
    record.ProgramSha256 = Sha256Hex(bytes);
    record.ProgramKind = ProgramKind(bytes);
    // The compilation that made this very program, if one did.
    const CompilationRead compiled =
        ReadCompilationRecord(runner.Options.Paths.Out, task.Name, job.Who->Name);
    // Compared by digest, so a program replaced after its compilation is not credited to that
    // compilation.
    if (compiled.Readable && compiled.Complete && compiled.Result == "compiled" &&
        compiled.ProgramSha256 == record.ProgramSha256) {
      record.CompilationSha256 = compiled.RecordSha256;
    }
  }
  // The record says what moves where before anything moves.
  const std::vector<std::string> earlier = RunFilesAt(contestant.Get(), task.Name);
  if (!earlier.empty()) {
    // A generation is taken only when there is something to move; otherwise Earlier stays empty.
    record.Earlier.Generation = NextGeneration(old.Get());
    for (const std::string& name : earlier) record.Earlier.Files.push_back(ShownText(name));
  }
  // The first write, with Complete not yet set. If the process dies during the move below, the
  // next run finds the list here and finishes the move.
  if (!WriteExecutionRecord(records.Get(), record, error)) {
    return "the execution record cannot be written: " + error;
  }
  // Done before the first test, so that an output left by an earlier run is not taken for one of
  // this run when the job ends early.
  if (!MoveEarlier(contestant.Get(), old.Get(), record.Earlier, earlier, error)) {
    return "an earlier output cannot be moved away: " + error;
  }
  const bool runnable = Runnable(record.ProgramKind);
  // These paths have to match the names "program" and "input" given to WriteFileAt below.
  const std::string programCopy = slot.Scratch + "/program";
  const std::string inputCopy = slot.Scratch + "/input";
  if (runnable) {
    const DirectoryHandle scratch = OpenDirectories(slot.Scratch, {}, false, error);
    // One copy serves all tests of the job. Mode 0555 lets the slot's user read and execute it but
    // not write to it.
    if (!scratch.Open() || !WriteFileAt(scratch.Get(), "program", bytes, 0555, error)) {
      return "the program cannot be copied: " + error;
    }
  }

  const auto limit = static_cast<double>(task.TimeLimit.Value);
  for (std::size_t i = 0; i < data.Tests.size(); ++i) {
    const TaskTest& test = data.Tests[i];
    ExecutionTest entry;
    // Test counts from 1 while the id is looked up from 0: the first test has Test 1 and the id
    // TestIdChars[0].
    entry.Test = static_cast<int>(i) + 1;
    entry.Id = std::string(1, TestIdChars[i]);
    entry.InputSha256 = test.InputSha256;
    // Without a runnable program this keeps its defaults and passes through the same steps below,
    // so the test still gets an entry and a time record.
    BoxResult result;
    if (runnable) {
      const DirectoryHandle scratch = OpenDirectories(slot.Scratch, {}, false, error);
      // The tests of a job run one after another, so each input can take the place of the one
      // before.
      if (!scratch.Open() || !WriteFileAt(scratch.Get(), "input", test.Input, 0444, error)) {
        return "the test input cannot be copied: " + error;
      }
      BoxTest box;
      box.Task = task.Name;
      box.Stdio = runner.Options.Limits.Stdio;
      box.Program = programCopy;
      box.ProgramName = task.Name + ".exe";
      box.Input = inputCopy;
      // Both limits come from the record, so what it states is what the box is given.
      box.CpuKillSeconds = record.CpuKillSeconds;
      box.WallSeconds = record.WallLimitSeconds;
      box.Scratch = slot.Scratch;
      // Named by slot, which keeps apart the programs that run at the same time.
      box.CgroupName = "slot-" + std::to_string(slot.Index);
      box.Uid = slot.Uid;
      box.Cpu = slot.Cpu;
      runner.Progress.TestStarted(worker, label, entry.Id);
      result = RunStartingBox(runner, box);
      // Tested before Started, so that a box stopped by a signal is not reported as one that
      // cannot start. A test that was just finished when the signal came is dropped too, as its
      // entry has not been added yet.
      if (result.Interrupted || endingSignal.load() != 0) return "ended before it was run whole";
      // A box that cannot start is the runner's failure, never the program's:
      // the record stays incomplete.
      if (!result.Started) {
        return fmt::format("test {}: the box cannot start: {}", entry.Test, result.Trouble);
      }
    }
    // The same ticks and status go into the entry and, further down, into the time record, so the
    // two agree.
    const std::int32_t ticks = RecordedTicks(result.CpuSeconds, task.TimeLimit, result.End.Reason);
    const std::int32_t statusValue = StatusValue(result.End);
    entry.CpuSeconds = result.CpuSeconds;
    entry.BoxStartCpuSeconds = result.BoxStartSeconds;
    entry.WallSeconds = result.WallSeconds;
    entry.Ticks = ticks;
    entry.Status = statusValue;
    // An entry has a signal or an exit code, never both, and neither when no box was started.
    if (result.Started) {
      if (result.End.Signal != 0) {
        entry.Signal = result.End.Signal;
      } else {
        entry.ExitCode = result.End.ExitCode;
      }
    }
    entry.KilledBy = std::string(KilledByName(result.End.Reason));
    entry.MemoryPeakBytes = result.MemoryPeak;
    entry.Stdout = result.Stdout;
    entry.Stderr = result.Stderr;
    if (result.Answered) {
      entry.OutputBytes = result.Answer.size();
      // The output goes to disk before the test's time record, so a time record from this run
      // means that the output step was over.
      if (!WriteSparseFileAt(contestant.Get(), test.Files.Output, result.Answer, 0644, error)) {
        return fmt::format("test {}: the output cannot be written: {}", entry.Test, error);
      }
      entry.Output = "written";
      entry.OutputSha256 = Sha256Hex(result.Answer);
    } else {
      // Tells a program that left no output from one whose output was turned down, with the
      // reason.
      entry.Output = result.Refused.empty() ? "absent" : "refused: " + result.Refused;
    }
    const std::string timeRecord = TimeRecordBytes(ticks, statusValue);
    if (!WriteFileAt(contestant.Get(), test.Files.TimeRecord, timeRecord, 0644, error)) {
      return fmt::format("test {}: the time record cannot be written: {}", entry.Test, error);
    }
    entry.RecordSha256 = Sha256Hex(timeRecord);
    // The entry is added only when its files are written, so the size of Tests is the number of
    // tests finished.
    record.Tests.push_back(std::move(entry));
    runner.Progress.TestDone();
    (void)limit;
  }
  // Reached only after the last test. A job that ended earlier leaves the first write on disk,
  // without tests; its finished entries are only in `kept`.
  record.Complete = true;
  if (!WriteExecutionRecord(records.Get(), record, error)) {
    return "the execution record cannot be written: " + error;
  }
  return {};
}

// The inputs and file names of every test of the task, read once.
TaskData ReadTask(const fs::path& dataDir, const ContestTask& task) {
  // Stops at the first input that cannot be read, which makes the whole task unusable: none of its
  // tests is run.
  TaskData data;
  for (int test = 1; test <= task.Shape.Tests; ++test) {
    TaskTest entry;
    entry.Files = GraderTestFiles(dataDir, task.Name, test);
    std::error_code error;
    const auto size = fs::file_size(entry.Files.Input, error);
    const fs::path input(entry.Files.Input);
    const DirectoryHandle directory = OpenDirectories(input.parent_path(), {}, false, data.Error);
    // The error is tested first because a failed file_size returns the largest value, and size + 1
    // would wrap to 0.
    const auto bytes = error || !directory.Open()
                           ? std::nullopt
                           : ReadFileAt(directory.Get(), input.filename().string(), size + 1);
    if (!bytes) {
      data.Error = fmt::format("test {}: the test input {} cannot be read", test,
                               ShownText(input.filename().string()));
      return data;
    }
    // OpenDirectories had data.Error to write to, and a leftover text would mark a good task as
    // failed.
    data.Error.clear();
    entry.Input = *bytes;
    entry.InputSha256 = Sha256Hex(entry.Input);
    data.Tests.push_back(std::move(entry));
  }
  return data;
}

}  // namespace

int RunContest(const RunOptions& options, std::ostream& out, std::ostream& err) {
  ContestTasks contest;
  std::vector<const ContestTask*> tasks;
  if (!ReadChosenTasks(options.Paths.Data, options.Tasks, false, "run", contest, tasks, err))
    return ExitNothingRun;
  if (tasks.empty()) {
    err << fmt::format(
        "gradkit run: no task: no grader is placed in {} (as <task>.exe) and none is named with "
        "--task\n",
        ShownText(options.Paths.Data.string()));
    return ExitNothingRun;
  }
  const ContestantList contestants = ListContestants(options.Paths.Contestants);
  if (!contestants.Read) {
    err << "gradkit run: " << contestants.Error << "\n";
    return ExitNothingRun;
  }
  std::vector<ContestJob> jobs = AllJobs(contestants, tasks);
  if (!KeepContestants(options.Contestants, "run", jobs, err)) return ExitNothingRun;
  // Listing comes before PickJobs, so it shows the jobs before --one or --shard narrows them, and
  // it needs neither test data nor a sandbox.
  if (options.Choice.List) {
    ListJobs(jobs, out);
    return ExitRun;
  }
  for (const std::string& note : contestants.Notes) err << "gradkit run: note: " << note << "\n";
  if (!PickJobs(options.Choice, "run", jobs, err)) return ExitNothingRun;

  // Filled completely before the workers start and not changed afterwards.
  std::map<std::string, TaskData> taskData;
  bool anyTask = false;
  for (const ContestTask* task : tasks) {
    TaskData data = ReadTask(options.Paths.Data, *task);
    if (!data.Error.empty())
      err << "gradkit run: task " << task->Name << ": " << data.Error << "\n";
    // One unreadable task does not stop the others: its jobs fail in RunJob with the same error.
    // Only when no task can be read does nothing run.
    anyTask = anyTask || data.Error.empty();
    taskData[task->Name] = std::move(data);
  }
  if (!anyTask) return ExitNothingRun;

  const Sandbox sandbox = SetUpSandbox(options.Limits.Sandbox);
  // What killed runs left behind goes first: it would hold memory and slots.
  ReclaimLeftovers(sandbox.Cgroups);
  // Each return from here on has to call RemoveCgroupParents first, even when the sandbox is not
  // ready.
  if (!sandbox.Ready) {
    err << "gradkit run: " << sandbox.Missing << "\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingRun;
  }
  for (const std::string& weaker : sandbox.Weaker) err << "gradkit run: weaker: " << weaker << "\n";
  const std::string lockDir = LockDirectory();
  if (lockDir.empty()) {
    err << "gradkit run: no directory in /tmp can hold the slots' locks\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingRun;
  }
  Scratch scratch;
  if (!scratch.Make("run", ScratchBaseMode(sandbox))) {
    err << "gradkit run: no scratch directory in /tmp\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingRun;
  }

  // On Linux, a child subreaper becomes the parent of orphaned descendants, so this process can
  // wait for them.
  BecomeChildSubreaper();
  // The flag is global to the process: a signal left from an earlier call would end this run at
  // once.
  endingSignal.store(0);
  std::array<struct sigaction, EndingSignals.size()> previous{};
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(EndingSignals[i], nullptr, &previous[i]);
    // A signal the caller had ignored stays ignored, as SIGHUP is under nohup. The old actions are
    // kept to be restored below.
    if (previous[i].sa_handler != SIG_IGN) ::sigaction(EndingSignals[i], &action, nullptr);
  }

  const std::string base = scratch.Path();
  std::size_t tests = 0;
  for (const ContestJob& job : jobs) tests += static_cast<std::size_t>(job.Task->Shape.Tests);
  RunProgress progress(jobs.size(), tests, StandardErrorIsTerminal(), options.Quiet, err);
  // Aggregate initialisation: the values have to follow the order of the fields in Runner.
  Runner runner{options, sandbox, taskData, {}, base, progress};
  // Sized before the work starts, so each job writes to its own index with no lock and no
  // reallocation.
  std::vector<std::string> failures(jobs.size());
  std::vector<JobEnding> endings(jobs.size());
  progress.Show();
  SlotWork work;
  work.LockDir = lockDir;
  work.Jobs = jobs.size();
  work.Workers = options.Jobs;
  work.Base = base;
  work.Scratch = SlotScratch::SlotUserOnly;
  work.Stop = &endingSignal;
  work.Poll = [&] { progress.Show(); };
  WorkInSlots(work, sandbox, runner.Children, [&](std::size_t job, int worker, const Slot* slot) {
    std::optional<ExecutionRecord> kept;
    // A null slot means that no slot could be had for the job, which then counts as failed.
    failures[job] = slot ? RunJob(runner, jobs[job], *slot, worker, kept) : "no free slot";
    endings[job] =
        EndingOf(ListedName(jobs[job].Who->Name), jobs[job].Task->Name, kept, failures[job]);
    // The two counts differ when a job ended early or had no program.
    progress.JobDone(worker, endings[job], kept ? kept->Tests.size() : 0,
                     static_cast<std::size_t>(jobs[job].Task->Shape.Tests));
  });
  // The progress display goes first, so that the messages below do not mix with it.
  progress.Clear();
  scratch.Remove();
  RemoveCgroupParents(sandbox.Cgroups);
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], &previous[i], nullptr);
  }
  // The caller's actions are back in place, so raising the signal again normally ends the process
  // by that signal, as its parent expects. The return is reached only when the action restored
  // lets the process go on. No summary is written in this case.
  if (const int signal = endingSignal.load(); signal != 0) {
    err << "gradkit run: ended by a signal; the records of the runs not finished stay incomplete\n";
    ::raise(signal);
    return ExitSomeNotRun;
  }

  WriteRunSummary(endings, options.Quiet, out);
  // Flushed before the failures go to `err`, so the summary comes first when both streams end in
  // the same place.
  out << std::flush;
  bool anyFailed = false;
  // Goes by job index, so the failures appear in job order whichever worker finished first.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failures[i].empty()) continue;
    if (!anyFailed) err << "gradkit run: programs that could not be run:\n";
    anyFailed = true;
    err << fmt::format("  {}\t{}: {}\n", ListedName(jobs[i].Who->Name), jobs[i].Task->Name,
                       ShownText(failures[i]));
  }
  return anyFailed ? ExitSomeNotRun : ExitRun;
}

}  // namespace grader::tool
