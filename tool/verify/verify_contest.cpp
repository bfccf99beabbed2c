/*
 * Checks jury programs by running them the way contestants' are run and comparing what they got
 * with the folder they are filed under. VerifyContest reads the tasks and the jury folder, makes
 * one SolutionResult per program and takes the tasks in turn through VerifyTask, which clears
 * earlier runs, places the files, has them compiled and run one verdict at a time, and grades. A
 * result starts as NotVerified, so a step that gives up need only set Problem. Results point into
 * the JuryFolder, and its programs into the ContestTasks, so both must stay unchanged until the
 * output is written.
 */
#include "tool/verify/verify_contest.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "files/text.h"
#include "tool/contest/contestant_file.h"
#include "tool/contest/job_list.h"
#include "tool/contest/usage.h"
#include "tool/records/compilation_record.h"
#include "tool/records/execution_record.h"
#include "tool/report/grade_file_reader.h"
#include "tool/system/directory_files.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"
#include "tool/verify/jury_folder.h"
#include "tool/verify/jury_results.h"
#include "tool/verify/verify_output.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

constexpr double GraderSeconds = 60;
constexpr std::size_t GradeFileLimit = 1 << 20;

// The messages of compile and run, each line once and in verify's name.
class Messages {
 public:
  explicit Messages(std::ostream& err) : err_(err) {}

  void Forward(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Rewritten before the lookup in seen_, so the same text from compile and from run becomes
      // one line and is printed once.
      for (const std::string_view command : {"gradkit compile: ", "gradkit run: "}) {
        if (line.starts_with(command)) line = "gradkit verify: " + line.substr(command.size());
      }
      // seen_ lasts for the whole verify, so a warning repeated by later rounds or tasks appears
      // only the first time.
      if (seen_.insert(line).second) err_ << line << "\n";
    }
  }

 private:
  std::ostream& err_;
  std::set<std::string> seen_;
};

// Where a task's jury programs go: OUT/jury/<folder>.
fs::path TaskOut(const VerifyOptions& options, const JuryProgram& program) {
  return options.Paths.Out / "jury" / program.Folder;
}

fs::path ProgramDirectory(const VerifyOptions& options, const JuryProgram& program) {
  // An accepted program fast.cpp of folder sum goes to OUT/jury/sum/accepted/fast. Place spells
  // the same path out in parts, so the two must change together.
  return TaskOut(options, program) / ExpectedName(program.Filed) / program.Name;
}

// The records of a round: OUT/jury/<folder>/records/<expected>.
fs::path RoundOut(const VerifyOptions& options, const JuryProgram& program) {
  return TaskOut(options, program) / "records" / ExpectedName(program.Filed);
}

// The program placed in a directory of its own as a contestant's program
// of the task (or its source) is; an earlier verify's files go first.
std::string Place(const VerifyOptions& options, const JuryProgram& program) {
  // Named after the task, not the program: fast.cpp for task sum becomes sum.cpp, and a program as
  // it is becomes sum.exe.
  const std::string file =
      program.Task->Name + (ProgramAsItIs(program.Extension) ? ".exe" : "." + program.Extension);
  std::string error;
  const DirectoryHandle directory = OpenDirectories(
      options.Paths.Out,
      {"jury", program.Folder, std::string(ExpectedName(program.Filed)), program.Name}, true,
      error);
  if (!directory.Open()) return "its directory cannot be made: " + error;
  // Only a program as it is needs the execute bits; a source is just read by the compiler.
  const unsigned mode = ProgramAsItIs(program.Extension) ? 0755 : 0644;
  if (!WriteFileAt(directory.Get(), file, program.Bytes, mode, error)) {
    return "it cannot be copied: " + error;
  }
  return {};
}

// The facts of every test from the run's record and the grade file.
std::string ReadFacts(const JuryProgram& program, const ExecutionRecord& record,
                      const GradeFile& grades, std::vector<TestFacts>& tests) {
  const ContestTask& task = *program.Task;
  // The loop below uses one index for the record's tests, the grade file's verdicts and its rows,
  // so the count must agree with the contest file's before it starts.
  if (static_cast<int>(record.Tests.size()) != task.Shape.Tests) {
    return "its execution record holds another number of tests than the contest file";
  }
  for (std::size_t i = 0; i < record.Tests.size(); ++i) {
    const ExecutionTest& run = record.Tests[i];
    TestFacts facts;
    facts.Id = run.Id;
    facts.CpuSeconds = run.CpuSeconds;
    facts.ExitCode = run.ExitCode;
    facts.Signal = run.Signal;
    facts.KilledBy = run.KilledBy;
    const std::vector<std::string>& verdicts = grades.Verdicts[i];
    facts.Verdict = verdicts.empty() ? VerdictKind::Empty : KindOf(verdicts.front());
    facts.FullMarks = true;
    // A result of 1 gives the row's points for the test.
    for (const std::vector<std::int16_t>& row : grades.Results) {
      if (row[i] != 1) facts.FullMarks = false;
    }
    tests.push_back(std::move(facts));
  }
  return {};
}

struct Verifier {
  const VerifyOptions& Options;
  const JurySteps& Steps;
  Messages& Said;
};

// Compiles and runs the programs of one task filed under one verdict.
void RunRound(const Verifier& verifier, const std::vector<SolutionResult*>& round) {
  // The round is never empty and its programs share task and verdict, so the first one gives the
  // paths for all.
  const JuryProgram& first = *round.front()->Program;
  JuryRound jury;
  jury.Paths.Data = verifier.Options.Paths.Data;
  // The verdict's folder plays the part of the contestants' directory: under OUT/jury/sum/accepted
  // each program's directory stands for one contestant.
  jury.Paths.Contestants = ProgramDirectory(verifier.Options, first).parent_path();
  jury.Paths.Out = RoundOut(verifier.Options, first);
  jury.Task = first.Task->Name;
  jury.Jobs = verifier.Options.Jobs;
  jury.Limits = verifier.Options.Limits;
  std::error_code error;
  fs::create_directories(jury.Paths.Out, error);
  const bool sources = std::any_of(round.begin(), round.end(), [](const SolutionResult* result) {
    return !ProgramAsItIs(result->Program->Extension);
  });
  // The steps' normal output is dropped; only what they write as messages is passed on.
  std::ostringstream ignored;
  // A round of nothing but programs as they are has nothing to compile; otherwise Compile comes
  // first, since Run works on what it leaves.
  if (sources) {
    std::ostringstream said;
    verifier.Steps.Compile(jury, ignored, said);
    verifier.Said.Forward(said.str());
  }
  std::ostringstream said;
  verifier.Steps.Run(jury, ignored, said);
  verifier.Said.Forward(said.str());
}

// What compile and run left of a program: its execution record, or why
// it has none.
bool RunRecordOf(const Verifier& verifier, SolutionResult& result, ExecutionRecord& record) {
  // True means record is filled. On false, State is Missed where the program itself could not be
  // compiled or started, and stays NotVerified where the work was broken off.
  const JuryProgram& program = *result.Program;
  const fs::path out = RoundOut(verifier.Options, program);
  if (!ProgramAsItIs(program.Extension)) {
    const CompilationRead compiled = ReadCompilationRecord(out, program.Task->Name, program.Name);
    if (!compiled.Found) {
      result.Problem = fmt::format(
          "not compiled: .{} is no language of compile (see gradkit "
          "compile --list-languages)",
          ShownText(program.Extension));
      result.State = SolutionState::Missed;
      result.Instead = "not compiled";
      return false;
    }
    if (!compiled.Readable || !compiled.Complete) {
      result.Problem = "its compilation was not finished";
      return false;
    }
    if (compiled.Result != "compiled") {
      std::string text = compiled.Result;
      if (!compiled.Messages.empty()) text += ": " + compiled.Messages.front();
      result.Problem = text;
      result.Instead = compiled.Result;
      result.State = SolutionState::Missed;
      return false;
    }
  }
  const ExecutionRead run = ReadExecutionRecord(out, program.Task->Name, program.Name);
  // The record is absent, cannot be read, or tells of a run cut short. None of these says anything
  // about the program, so it stays NotVerified.
  if (!run.Found || !run.Readable || !run.Record.Complete) {
    result.Problem = "not run whole (see the messages above)";
    return false;
  }
  if (!Runnable(run.Record.ProgramKind)) {
    result.Problem = "not started: " + run.Record.ProgramKind;
    result.Instead = "not started";
    result.State = SolutionState::Missed;
    return false;
  }
  record = run.Record;
  return true;
}

// Grades every program of the task that ran, then judges each.
void GradeTask(const Verifier& verifier, std::vector<SolutionResult*>& results) {
  std::vector<ExecutionRecord> records(results.size());
  // launches, outcomes and ran share one index, which is not that of results: if of results 0, 1
  // and 2 the middle one has no record, ran is {0, 2} and outcomes[1] belongs to results[2].
  std::vector<std::size_t> ran;
  std::vector<ProcessLaunch> launches;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!RunRecordOf(verifier, *results[i], records[i])) continue;
    ProcessLaunch launch;
    launch.Argv = {results[i]->Program->Task->Grader};
    launch.Directory = ProgramDirectory(verifier.Options, *results[i]->Program);
    launch.TimeoutSeconds = GraderSeconds;
    launches.push_back(std::move(launch));
    ran.push_back(i);
  }
  // Graders may end in any order, so each outcome goes to the slot of its launch, and the vector
  // needs its full size beforehand.
  std::vector<ProcessOutcome> outcomes(launches.size());
  RunProcesses(
      launches, verifier.Options.Jobs,
      [&](std::size_t index, ProcessOutcome&& outcome) { outcomes[index] = std::move(outcome); },
      [] {});
  for (std::size_t k = 0; k < ran.size(); ++k) {
    SolutionResult& result = *results[ran[k]];
    const JuryProgram& program = *result.Program;
    const ProcessOutcome& graded = outcomes[k];
    // The message names the first that applies: not started, timed out, a signal, then the exit
    // code. A failed grader says nothing of the program, which stays NotVerified.
    if (!graded.Started || graded.TimedOut || graded.Signal != 0 || graded.ExitCode != 0) {
      result.Problem =
          !graded.Started ? "the grader cannot be started: " + graded.StartError
          : graded.TimedOut
              ? fmt::format("the grader did not end within {:.0f} s", GraderSeconds)
              : fmt::format("the grader ended with {}",
                            graded.Signal != 0 ? fmt::format("signal {}", graded.Signal)
                                               : fmt::format("exit code {}", graded.ExitCode));
      continue;
    }
    const Contestant who{program.Name, launches[k].Directory};
    const ContestantFile file =
        ReadContestantFile(who, program.Task->Name + ".grd", GradeFileLimit);
    if (!file.Found || !file.Problem.empty()) {
      result.Problem = "the grader left no grade file to read";
      continue;
    }
    const GradeFileRead grades = ParseGradeFile(file.Bytes, program.Task->Shape);
    if (!grades.Ok) {
      result.Problem = "its grade file cannot be read: " + grades.Reason;
      continue;
    }
    // Fills Tests, which MarginOf takes as the sign that a program ran; on a problem the list is
    // left empty so that no margin counts it.
    result.Problem = ReadFacts(program, records[ran[k]], grades.Grades, result.Tests);
    if (!result.Problem.empty()) {
      result.Tests.clear();
      continue;
    }
    result.Got = OutcomeOf(result.Tests);
    result.State = Meets(program.Filed, result.Got) ? SolutionState::Met : SolutionState::Missed;
  }
}

void VerifyTask(const Verifier& verifier, std::vector<SolutionResult*>& results) {
  // The task's earlier runs go whole: each verify starts from the jury's files.
  const fs::path earlier = TaskOut(verifier.Options, *results.front()->Program);
  std::error_code error;
  fs::remove_all(earlier, error);
  // Ordered by the enum, so accepted programs run first. Each verdict is a round of its own
  // because a round has one contestants' directory.
  std::map<Expected, std::vector<SolutionResult*>> rounds;
  for (SolutionResult* result : results) {
    // With old files still there, a stale record or grade file could be taken for a new one, so
    // nothing of the task is run.
    if (error) {
      result->Problem = fmt::format("the earlier runs in {} cannot be removed: {}",
                                    ShownText(earlier.string()), error.message());
      continue;
    }
    if (!result->Program->Task->Placed) {
      result->Problem =
          fmt::format("no grader is placed for the task as {}.exe (see gradkit place)",
                      ShownText(result->Program->Task->Name));
      continue;
    }
    if (const std::string problem = Place(verifier.Options, *result->Program); !problem.empty()) {
      result->Problem = problem;
      continue;
    }
    rounds[result->Program->Filed].push_back(result);
  }
  std::vector<SolutionResult*> placed;
  for (auto& [expected, round] : rounds) {
    RunRound(verifier, round);
    placed.insert(placed.end(), round.begin(), round.end());
  }
  GradeTask(verifier, placed);
}

// True when one of the two lies in the other: verify would remove the
// jury's own files with its earlier runs.
bool Overlap(const fs::path& a, const fs::path& b) {
  return PathWithin(a, b) || PathWithin(b, a);
}

}  // namespace

int VerifyContest(const VerifyOptions& options, const JurySteps& steps, std::ostream& out,
                  std::ostream& err) {
  ContestTasks contest;
  std::vector<const ContestTask*> chosen;
  if (!ReadChosenTasks(options.Paths.Data, options.Tasks, false, "verify", contest, chosen, err))
    return ExitNothingVerified;
  if (options.Tasks.empty()) {
    chosen.clear();
    for (const ContestTask& task : contest.Tasks) chosen.push_back(&task);
  }
  if (Overlap(options.Jury, options.Paths.Out / "jury")) {
    err << fmt::format("gradkit verify: the jury folder {} and the runs' folder {} overlap\n",
                       ShownText(options.Jury.string()),
                       ShownText((options.Paths.Out / "jury").string()));
    return ExitUsage;
  }
  const JuryFolder jury = ReadJuryFolder(options.Jury, contest, chosen);
  if (!jury.Read) {
    err << "gradkit verify: " << jury.Error << "\n";
    return ExitNothingVerified;
  }
  // A path typed as c/jury/ normalises with an empty last part, so its parent c/jury gives the
  // name jury for the messages.
  fs::path juryName = options.Jury.lexically_normal();
  if (juryName.filename().empty()) juryName = juryName.parent_path();
  for (const std::string& problem : jury.Problems) {
    err << "gradkit verify: " << ShownText(juryName.filename().string()) << "/" << problem << "\n";
  }
  // A task named that the jury has no program of is a gap to see.
  bool missingTask = false;
  for (const std::string& name : options.Tasks) {
    // A program that cannot be verified counts as present here; its own Problem is shown later.
    const bool any =
        std::any_of(jury.Programs.begin(), jury.Programs.end(), [&](const JuryProgram& program) {
          return UpperCase(Text(program.Task->Name)) == UpperCase(Text(name));
        });
    if (any) continue;
    err << fmt::format("gradkit verify: task {}: no jury program in {}\n", ShownText(name),
                       ShownText(options.Jury.string()));
    missingTask = true;
  }
  std::vector<SolutionResult> results;
  for (const JuryProgram& program : jury.Programs) {
    SolutionResult result;
    result.Program = &program;
    // A problem found while reading is carried over; such a result is shown but never handed to
    // VerifyTask.
    result.Problem = program.Problem;
    results.push_back(std::move(result));
  }
  if (results.empty()) {
    err << fmt::format("gradkit verify: no jury program to verify in {}\n",
                       ShownText(options.Jury.string()));
    return ExitNothingVerified;
  }
  Messages said(err);
  const Verifier verifier{options, steps, said};
  std::vector<TaskMargin> margins;
  for (const ContestTask* task : chosen) {
    // These pointers stay good because results no longer grows.
    std::vector<SolutionResult*> ofTask;
    for (SolutionResult& result : results) {
      if (result.Program->Task == task && result.Program->Problem.empty()) {
        ofTask.push_back(&result);
      }
    }
    // Looks at programs with and without problems, so a task whose programs all failed to be read
    // still gets its lines and margins.
    const bool any = std::any_of(results.begin(), results.end(),
                                 [&](const SolutionResult& r) { return r.Program->Task == task; });
    if (!any) continue;
    if (!ofTask.empty()) VerifyTask(verifier, ofTask);
    margins.push_back(MarginOf(*task, results));
    if (!options.Json) {
      for (const SolutionResult& result : results) {
        if (result.Program->Task == task) out << SolutionLine(result) << "\n";
      }
      for (const std::string& line : MarginLines(margins.back())) out << line << "\n";
      out << std::flush;
    }
  }
  if (options.Json) {
    out << VerifyJson(results, margins) << "\n";
  } else {
    out << ResultTable(results);
  }
  // Compile errors and programs that would not start are Missed and so count here;
  // ExitNothingVerified is for when every result is still NotVerified.
  const bool anyRan = std::any_of(results.begin(), results.end(), [](const SolutionResult& r) {
    return r.State != SolutionState::NotVerified;
  });
  const bool allMet = std::all_of(results.begin(), results.end(), [](const SolutionResult& r) {
    return r.State == SolutionState::Met;
  });
  if (!anyRan) return ExitNothingVerified;
  // Success needs every program Met, no stray entry in the jury folder and no named task without
  // programs: nine of ten Met gives ExitSomeNotVerified.
  return allMet && jury.Problems.empty() && !missingTask ? ExitVerified : ExitSomeNotVerified;
}

}  // namespace grader::tool
