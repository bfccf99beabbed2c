/*
 * Decides whether a contestant's job for a task can be graded, from its execution record, its
 * compilation record and the program now in place. CheckJob takes the job's lock, reads and checks
 * the execution record, notes a run that was expected but is missing, and lets the compilation
 * check add to the result. It also keeps a digest of the execution record, which a caller can hand
 * to StillAsChecked later to learn whether the record has changed since. An empty Check.Run means
 * that no stage found a fault.
 */
#include "tool/report/job_check.h"

#include <fcntl.h>
#include <unistd.h>

#include "tool/contest/contestant_file.h"
#include "tool/records/compilation_record.h"
#include "tool/records/job_lock.h"
#include "tool/records/sha256.h"
#include "tool/system/directory_files.h"

namespace grader::tool {
namespace {

constexpr std::size_t ProgramLimit = std::size_t{1} << 30;
constexpr std::size_t RecordLimit = std::size_t{1} << 22;

// A negative `executions` gives a handle that is not open, so callers need only test Open(). A
// contestant's entry that is a symbolic link is refused.
DirectoryHandle OpenJob(int executions, const std::string& contestant) {
  if (executions < 0) return DirectoryHandle();
  return DirectoryHandle(
      ::openat(executions, contestant.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// An empty string stands for a record that could not be read; it cannot be mistaken for a digest,
// which has 64 digits.
std::string RecordDigest(int job) {
  const auto bytes = ReadFileAt(job, ExecutionFileName, RecordLimit);
  return bytes ? Sha256Hex(*bytes) : std::string();
}

// Whether the runner would start the contestant's program of the task.
bool ProgramToRun(const ContestTask& task, const Contestant& contestant) {
  const ContestantFile program = ReadContestantFile(contestant, task.Name + ".exe", ProgramLimit);
  return program.Found && program.Problem.empty() && Runnable(ProgramKind(program.Bytes));
}

constexpr std::size_t CompileLinesShown = 5;

// A program compiled here counts only as its compilation left it; a source
// that did not compile is told of with the compiler's first lines.
void CheckCompilation(const ContestPaths& paths, const ContestTask& task,
                      const Contestant& contestant, JobCheck& job) {
  const CompilationRead compiled = ReadCompilationRecord(paths.Out, task.Name, contestant.Name);
  // What the compilation tells is said before that the program was not run.
  const bool notRun = job.Check.Run == "not run";
  // An earlier failure of the run is left as it stands; only a job with no fault so far, or one
  // marked "not run", is examined further.
  if (!compiled.Found || (!job.Check.Run.empty() && !notRun)) return;
  const ContestantFile program = ReadContestantFile(contestant, task.Name + ".exe", ProgramLimit);
  const bool made = compiled.Result == "compiled";
  // The first case that fits is the one reported, so the digests are compared only once the
  // compilation record is known to be readable and complete.
  std::string problem;
  if (!compiled.Readable) {
    problem = "the compilation record cannot be read";
  } else if (!compiled.Complete) {
    problem = "the compilation was ended before its program was placed";
  } else if (made && (!program.Found || !program.Problem.empty() ||
                      Sha256Hex(program.Bytes) != compiled.ProgramSha256)) {
    problem = "the program is not the one compiled";
  } else if (made && job.Read.Readable && job.Read.Record.ProgramSha256 != compiled.ProgramSha256) {
    // Here the program in place matches the compilation but the run's record names another digest,
    // as when the source was compiled again after the run.
    problem = "the program that was run is not the one compiled";
  } else if (!made && program.Found) {
    problem = "a program is there though its source did not compile";
  }
  if (!problem.empty()) {
    job.Check.Recorded = true;
    job.Check.Run = "changed after compiling";
    // The compilation's problem takes the place of the "not run" one instead of standing beside
    // it.
    if (notRun) job.Check.Problems.clear();
    job.Check.Problems.push_back(problem);
    return;
  }
  if (made) return;
  // Reached only when the compilation failed and left no program. A result R with messages a and b
  // gives "R: a / b".
  job.Check.CompileError = compiled.Result;
  for (std::size_t i = 0; i < compiled.Messages.size() && i < CompileLinesShown; ++i) {
    job.Check.CompileError += (i == 0 ? ": " : " / ") + compiled.Messages[i];
  }
}

}  // namespace

bool RunsRecordedHere(int executions) {
  if (executions < 0) return false;
  for (const std::string& name : NamesAt(executions)) {
    const DirectoryHandle job = OpenJob(executions, name);
    // The record only has to exist under its name; it is not read, and a symbolic link there
    // counts as well.
    if (job.Open() && ::faccessat(job.Get(), ExecutionFileName, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      return true;
    }
  }
  return false;
}

JobCheck CheckJob(int executions, const ContestPaths& paths, const ContestTask& task,
                  const Contestant& contestant, bool expectRun) {
  JobCheck job;
  const DirectoryHandle directory = OpenJob(executions, contestant.Name);
  if (directory.Open()) {
    // The lock is asked for before the record is read, and a job whose lock cannot be had is
    // reported without looking at its files.
    const JobLockTaken lock = TakeGradeLock(directory.Get());
    if (lock.Busy || !lock.Error.empty()) {
      job.Check.Recorded = true;
      job.Check.Run = "run incomplete";
      job.Check.Problems.push_back(lock.Busy ? "it is being run now by " + lock.Holder
                                             : lock.Error);
      return job;
    }
    job.Read = ReadExecutionRecord(directory.Get(), ".");
    // This replaces the whole of job.Check, so whatever adds to it has to come afterwards.
    job.Check = CheckExecution(job.Read, paths, task, contestant);
    job.RecordDigest = RecordDigest(directory.Get());
  }
  if (!job.Read.Found && expectRun && ProgramToRun(task, contestant)) {
    job.Check.Recorded = true;
    job.Check.Run = "not run";
    job.Check.Problems.push_back(
        "the program has no execution record, though the task's other programs were run here "
        "(gradkit run it, or name the task with --outputs-elsewhere)");
  }
  CheckCompilation(paths, task, contestant, job);
  return job;
}

bool StillAsChecked(int executions, const Contestant& contestant, const std::string& digest) {
  const DirectoryHandle directory = OpenJob(executions, contestant.Name);
  // With no job directory, nothing has changed only if there was no digest at the check either. A
  // lock that cannot be taken counts as a change.
  if (!directory.Open()) return digest.empty();
  const JobLockTaken lock = TakeGradeLock(directory.Get());
  if (lock.Busy || !lock.Error.empty()) return false;
  return RecordDigest(directory.Get()) == digest;
}

}  // namespace grader::tool
