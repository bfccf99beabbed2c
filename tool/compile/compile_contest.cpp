/*
 * Compiles the chosen contestants' sources in a sandbox and puts the programs into the
 * contestants' directories. CompileContest builds the job list, sets up the sandbox, the slot
 * locks and a scratch directory, and lets WorkInSlots run CompileJob for the jobs. CompileJob goes
 * from the source through the box to the record and the placed program, and returns a reason when
 * it could not do so. The reasons are kept by job number and printed when the work is over.
 */
#include "tool/compile/compile_contest.h"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "files/text.h"
#include "tool/contest/contestant_file.h"
#include "tool/contest/job_list.h"
#include "tool/records/compilation_record.h"
#include "tool/records/generations.h"
#include "tool/records/job_lock.h"
#include "tool/records/run_time.h"
#include "tool/records/sha256.h"
#include "tool/sandbox/box.h"
#include "tool/sandbox/reclaim.h"
#include "tool/sandbox/slot_workers.h"
#include "tool/sandbox/slots.h"
#include "tool/system/directory_files.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// 16 MiB, a figure that the message in CompileJob spells out too; change them together.
constexpr std::size_t SourceLimit = 16u << 20;
constexpr std::size_t ProgramLimit = 1ull << 30;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Of points into the vector of languages given to SourcesAt, which must outlive the Source and
// must not be resized meanwhile.
struct Source {
  std::string Name;  // as spelled in the contestant's directory
  const Language* Of = nullptr;
  std::string Extension;  // as the table spells it
};

// The contestant's sources of the task: <task>.<extension> in any case.
std::vector<Source> SourcesAt(int contestant, const std::string& task,
                              const std::vector<Language>& languages) {
  const std::string wanted = std::string(UpperCase(Text(task)).View()) + ".";
  std::vector<Source> found;
  for (const std::string& name : NamesAt(contestant)) {
    // For the task sum the prefix is "SUM.", so Sum.PAS passes and leaves the extension PAS. A
    // name no longer than the prefix has no extension and is skipped.
    if (name.size() <= wanted.size() ||
        std::string(UpperCase(Text(name.substr(0, wanted.size()))).View()) != wanted) {
      continue;
    }
    const std::string extension = name.substr(wanted.size());
    if (const Language* language = LanguageOf(languages, extension)) {
      found.push_back({name, language, Lower(extension)});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Source& a, const Source& b) { return a.Name < b.Name; });
  return found;
}

// What the jobs share while the slots work. Options and Box are references, so both must outlive
// the work; Versions is filled before the first job and only read after that.
struct Compiler {
  const CompileOptions& Options;
  const Sandbox& Box;
  ChildRegistry Children;
  std::vector<std::string> Versions;  // of Options.Languages, in order
};

const std::atomic<int> neverStopped{0};

// A limit wins over everything else, even when a program came out. Exit code 0 without a usable
// program is still a compile error.
std::string ResultOf(const BoxResult& result, bool made) {
  if (result.End.Reason != KilledBy::None) {
    return "limit: " + std::string(KilledByName(result.End.Reason));
  }
  if (result.End.Signal == 0 && result.End.ExitCode == 0 && made) return "compiled";
  return "compile error";
}

// Compiles one task of one contestant; the reason when it could not be
// compiled for the tool's own reason or was refused, empty otherwise (also
// when there is no source).
std::string CompileJob(Compiler& compiler, const ContestJob& job, const Slot& slot) {
  const CompileOptions& options = compiler.Options;
  const ContestTask& task = *job.Task;
  std::string error;
  const DirectoryHandle contestant = OpenDirectories(job.Who->Directory, {}, false, error);
  if (!contestant.Open()) return "the contestant's directory cannot be opened: " + error;
  const std::vector<Source> sources = SourcesAt(contestant.Get(), task.Name, options.Languages);
  // No source is not a failure. The job ends before any lock is taken, and a program that was
  // handed in stays where it is.
  if (sources.empty()) return {};
  if (sources.size() > 1) {
    std::string names;
    for (const Source& source : sources) names += (names.empty() ? "" : ", ") + source.Name;
    return "refused: more than one source: " + names;
  }
  const Source& source = sources[0];
  // Read once: the hash, the copy for the box and a script program all come from these bytes, so
  // the record fits what was compiled even if the file changes meanwhile.
  const std::optional<std::string> bytes = ReadFileAt(contestant.Get(), source.Name, SourceLimit);
  if (!bytes)
    return "the source " + source.Name + " cannot be read (a regular file of at most 16 MiB)";

  const DirectoryHandle records =
      OpenDirectories(options.Paths.Out, {CompilationsName, task.Name, job.Who->Name}, true, error);
  if (!records.Open()) return "the compilation directory cannot be made: " + error;
  // Taken before the record or the program is touched, so that two runs do not mix their steps for
  // the same task and contestant.
  const JobLockTaken lock = TakeRunLock(records.Get());
  if (lock.Busy) return "skipped: it is being compiled now by " + lock.Holder;
  if (!lock.Lock.Held()) return lock.Error;
  const DirectoryHandle old = OpenDirectories(
      options.Paths.Out, {CompilationsName, task.Name, job.Who->Name, "old"}, true, error);
  if (!old.Open()) return "a directory cannot be opened: " + error;

  const Language& language = *source.Of;
  // A compiler missing here is the organiser's to install, never the
  // contestant's compile error.
  if (::access(language.Command[0].c_str(), X_OK) != 0) {
    return "the compiler " + language.Command[0] + " of " + language.Name +
           " is not installed here";
  }
  // The subtraction is valid only because SourcesAt was given this same vector. Versions has the
  // same order, so the index fits both.
  const std::size_t index = static_cast<std::size_t>(source.Of - options.Languages.data());
  // The box sees lower-case names however the files are spelled: the task Sum with the source
  // Sum.PAS gives sum.pas and sum.exe.
  const std::string inBox = Lower(task.Name) + "." + source.Extension;
  const std::string programInBox = Lower(task.Name) + ".exe";
  CompilationRecord record;
  record.Task = task.Name;
  record.Contestant = ListedName(job.Who->Name);
  record.Source = ShownText(source.Name);
  record.SourceSha256 = Sha256Hex(*bytes);
  record.Language = language.Name;
  record.Compiler = compiler.Versions[index];
  record.Command = CompileCommand(language, inBox, programInBox);
  record.SandboxKind = "bubblewrap";
  record.Bubblewrap = compiler.Box.Version;
  record.Cgroup = CgroupKindName(compiler.Box.Cgroups.Kind);
  if (compiler.Box.Root) record.Uid = slot.Uid;
  record.Weaker = compiler.Box.Weaker;
  record.CpuLimitSeconds = options.CpuSeconds;
  record.WallLimitSeconds = options.WallSeconds;
  record.MemoryBytes = options.MemoryBytes;
  record.Processes = options.Processes;
  if (compiler.Box.Cgroups.Kind == CgroupKind::None) {
    record.ProcessesNote =
        "no cgroup counts the box's processes: the compiler's are bounded by the slot user's "
        "process limit, each one's processor time and the wall time";
  }
  record.OutputLimitBytes = options.OutputBytes;
  record.SpaceBytes = options.SpaceBytes;

  const DirectoryHandle scratch = OpenDirectories(slot.Scratch, {}, false, error);
  if (!scratch.Open() || !WriteFileAt(scratch.Get(), "source", *bytes, 0444, error)) {
    return "the source cannot be copied: " + error;
  }
  // The fields take on a compiler's meaning here: Program is the source, and Tool is the compiler.
  // Tool and Arguments are taken from the recorded command, so the record shows what was run.
  BoxTest box;
  box.Task = task.Name;
  box.Program = slot.Scratch + "/source";
  box.ProgramName = inBox;
  box.Tool = record.Command[0];
  box.Arguments.assign(record.Command.begin() + 1, record.Command.end());
  box.ToolPaths = language.Paths;
  box.NoInput = true;
  box.TakeName = language.Run.empty() ? programInBox : std::string();
  box.Kept = MessagesKept;
  box.CpuKillSeconds = options.CpuSeconds;
  box.WallSeconds = options.WallSeconds;
  box.Scratch = slot.Scratch;
  box.CgroupName = "slot-" + std::to_string(slot.Index);
  box.Uid = slot.Uid;
  box.Cpu = slot.Cpu;
  const BoxResult result = RunInBox(compiler.Box, box, compiler.Children, neverStopped);
  // This is the tool's own trouble, not a compile error. Nothing has been recorded or moved yet,
  // so the earlier program stays in place.
  if (!result.Started) return "the box cannot start: " + result.Trouble;
  std::string program;
  bool made = false;
  if (!language.Run.empty()) {
    // With Run "/usr/bin/python3" the program begins with the line "#!/usr/bin/python3", and each
    // source line stands one line lower than in the source. The language's command has been run
    // all the same, and its failure still makes this a compile error.
    program = "#!" + language.Run + "\n" + *bytes;
    made = true;
  } else if (result.Answered && result.Answer.size() <= ProgramLimit) {
    program = result.Answer;
    // Exit code 0 is not enough: the file taken from the box must also be of a kind that Runnable
    // accepts.
    made = Runnable(ProgramKind(program));
  }
  record.Result = ResultOf(result, made);
  if (result.End.Signal != 0) {
    record.Signal = result.End.Signal;
  } else {
    record.ExitCode = result.End.ExitCode;
  }
  record.CpuSeconds = result.CpuSeconds;
  record.WallSeconds = result.WallSeconds;
  // Stderr goes first, so that the cut takes from stdout before it reaches the error messages.
  record.Messages = (result.Stderr + result.Stdout).substr(0, MessagesKept);
  const bool compiled = record.Result == "compiled";
  if (compiled) {
    record.Program = task.Name + ".exe";
    record.ProgramSha256 = Sha256Hex(program);
  }

  // The program there before, handed in or made by an earlier
  // compilation, is kept; the record says where before it moves.
  const ContestantFile earlier =
      ReadContestantFile(*job.Who, task.Name + ".exe", 0, contestant.Get());
  std::vector<std::string> earlierNames;
  if (earlier.Found) {
    earlierNames.push_back(earlier.Name);
    record.Earlier.Generation = NextGeneration(old.Get());
    record.Earlier.Files.push_back(ShownText(earlier.Name));
  }
  // The first of two writes, before Complete is set: if the run stops during the move or the
  // placing, the record already tells which generation the earlier program belongs to.
  if (!WriteCompilationRecord(records.Get(), record, error)) {
    return "the compilation record cannot be written: " + error;
  }
  // Done after a failed compilation too, so that a program made from an earlier source does not
  // stay beside one that no longer compiles.
  if (!MoveEarlier(contestant.Get(), old.Get(), record.Earlier, earlierNames, error)) {
    return "the earlier program cannot be moved away: " + error;
  }
  if (compiled && !WriteFileAt(contestant.Get(), record.Program, program, 0755, error)) {
    return "the program cannot be placed: " + error;
  }
  // Set only when the moving and placing are done, so it must stay behind every step that can
  // still fail.
  record.Complete = true;
  if (!WriteCompilationRecord(records.Get(), record, error)) {
    return "the compilation record cannot be written: " + error;
  }
  // A compile error ends here too: it is a result in the record, not a failure of the job, and
  // does not change the exit code of CompileContest.
  return {};
}

}  // namespace

// Writes one line for each language with tabs between the fields; the extensions cc and cpp are
// shown as ".cc .cpp".
void ListLanguages(const std::vector<Language>& languages, std::ostream& out) {
  for (const Language& language : languages) {
    std::string extensions;
    for (const std::string& extension : language.Extensions) {
      extensions += (extensions.empty() ? "." : " .") + extension;
    }
    std::string command;
    for (const std::string& word : language.Command) {
      command += (command.empty() ? "" : " ") + word;
    }
    out << fmt::format("{}\t{}\t{}\t{}\n", ShownText(language.Name), ShownText(extensions),
                       ShownText(CompilerVersion(language)), ShownText(command));
  }
}

int CompileContest(const CompileOptions& options, std::ostream& out, std::ostream& err) {
  ContestTasks contest;
  std::vector<const ContestTask*> tasks;
  if (!ReadChosenTasks(options.Paths.Data, options.Tasks, false, "compile", contest, tasks, err))
    return ExitNothingCompiled;
  const ContestantList contestants = ListContestants(options.Paths.Contestants);
  if (!contestants.Read) {
    err << "gradkit compile: " << contestants.Error << "\n";
    return ExitNothingCompiled;
  }
  // The jobs point at their contestants and tasks, so the lists they were made from must stay
  // alive until the last failure is printed.
  std::vector<ContestJob> jobs = AllJobs(contestants, tasks);
  if (!KeepContestants(options.Contestants, "compile", jobs, err)) return ExitNothingCompiled;
  // The listing comes after --task and --contestant have narrowed the jobs and before PickJobs
  // applies the rest of the choice, so it shows the whole list that is picked from.
  if (options.Choice.List) {
    ListJobs(jobs, out);
    return ExitCompiled;
  }
  for (const std::string& note : contestants.Notes)
    err << "gradkit compile: note: " << note << "\n";
  if (!PickJobs(options.Choice, "compile", jobs, err)) return ExitNothingCompiled;

  // These limits hold for the whole run; processor and wall time are set for each box in
  // CompileJob.
  SandboxOptions boxOptions;
  boxOptions.UidBase = options.UidBase;
  boxOptions.MemoryBytes = options.MemoryBytes;
  boxOptions.Processes = options.Processes;
  boxOptions.OutputBytes = options.OutputBytes;
  boxOptions.SpaceBytes = options.SpaceBytes;
  // Compilers fork; the one-process rule binds the contestants' programs.
  boxOptions.SeveralProcesses = true;
  const Sandbox sandbox = SetUpSandbox(boxOptions);
  ReclaimLeftovers(sandbox.Cgroups);
  if (!sandbox.Ready) {
    err << "gradkit compile: " << sandbox.Missing << "\n";
    // Once SetUpSandbox has run, each way out removes the cgroup parents; a new return in between
    // needs the same call.
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingCompiled;
  }
  for (const std::string& weaker : sandbox.Weaker)
    err << "gradkit compile: weaker: " << weaker << "\n";
  const std::string lockDir = LockDirectory();
  if (!UsableLockDirectory(lockDir)) {
    err << "gradkit compile: " << lockDir << " cannot hold the slots' locks\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingCompiled;
  }
  Scratch scratch;
  // Mode 0711 lets other users pass through to a directory whose name they know, but not list what
  // is there.
  if (!scratch.Make("compile", 0711)) {
    err << "gradkit compile: no scratch directory in /tmp\n";
    RemoveCgroupParents(sandbox.Cgroups);
    return ExitNothingCompiled;
  }
  // Has to come before the first box starts: on Linux, orphaned descendants are then handed to
  // this process instead of to init, so it can wait for them.
  BecomeChildSubreaper();

  Compiler compiler{options, sandbox, {}, {}};
  // Asked once per language rather than once per job, in the order that the index in CompileJob
  // relies on.
  for (const Language& language : options.Languages) {
    compiler.Versions.push_back(CompilerVersion(language));
  }
  // Sized in advance, so that each job writes only its own element and needs no lock for it.
  std::vector<std::string> failures(jobs.size());
  SlotWork work;
  work.LockDir = lockDir;
  work.Jobs = jobs.size();
  work.Workers = options.Jobs;
  work.Base = scratch.Path();
  WorkInSlots(work, sandbox, compiler.Children, [&](std::size_t job, int, const Slot* slot) {
    failures[job] = slot ? CompileJob(compiler, jobs[job], *slot) : "no free slot";
  });
  scratch.Remove();
  RemoveCgroupParents(sandbox.Cgroups);

  // Failures come out in job order, not in the order the jobs ended, and the heading is printed
  // only with the first one.
  bool anyFailed = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failures[i].empty()) continue;
    if (!anyFailed) err << "gradkit compile: sources that could not be compiled:\n";
    anyFailed = true;
    err << fmt::format("  {}\t{}: {}\n", ListedName(jobs[i].Who->Name), jobs[i].Task->Name,
                       ShownText(failures[i]));
  }
  return anyFailed ? ExitSomeNotCompiled : ExitCompiled;
}

}  // namespace grader::tool
