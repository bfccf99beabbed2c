/*
 * Puts the compile subcommand on the CLI11 parser and turns what was parsed into CompileOptions.
 * Parsing fills a shared CompileArguments; the callback then reads the language table and either
 * lists it or checks the paths and the job choice before it hands everything to CompileContest.
 * Each way out of the callback sets exitCode, which belongs to the caller and must stay alive
 * until parsing is over.
 */
#include "tool/compile/command.h"

#include <iostream>
#include <memory>
#include <thread>

#include "tool/compile/compile_contest.h"
#include "tool/compile/languages.h"
#include "tool/contest/contest_options.h"
#include "tool/contest/usage.h"
#include "tool/sandbox/program_limits.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// The help texts below repeat these defaults by hand, so change both together. Jobs 0 means not
// given, a value the range check refuses from the user. Memory, OutputLimit and Space are in MiB.
struct CompileArguments {
  PathOptions Paths;
  std::vector<std::string> Tasks;
  std::vector<std::string> Contestants;
  int Jobs = 0;
  double Cpu = 10;
  double Wall = 30;
  double Memory = 1024;
  int Processes = 32;
  double OutputLimit = 64;
  double Space = 256;
  unsigned UidBase = 70000;
  JobOptions Choice;
  bool ListLanguages = false;
  std::string Languages;
};

}  // namespace

void AddCompileCommand(CLI::App& app, int& exitCode) {
  // The options are bound to fields of this object, and parsing happens after this function has
  // returned. The callback's copy of the pointer is what keeps the fields alive until then.
  auto compile = std::make_shared<CompileArguments>();
  CLI::App* command = app.add_subcommand(
      "compile",
      "compile every contestant's sources in a sandbox, placing each program as <task>.exe");
  // Options that choose or place jobs, gathered so that they can be refused next to
  // --list-languages. The limits are not among them: given there, they are accepted and have no
  // effect.
  std::vector<CLI::Option*> contestOnly;
  // Not marked as required, because --list-languages works without it; the callback asks for it
  // instead.
  contestOnly.push_back(command->add_option("CONTEST", compile->Paths.Contest,
                                            "the contest directory (data/ and contestants/)"));
  contestOnly.push_back(command->add_option("--out", compile->Paths.Out,
                                            "where the compilation records go (CONTEST/results)"));
  contestOnly.push_back(
      command->add_option("--data", compile->Paths.Data, "the data directory (CONTEST/data)"));
  contestOnly.push_back(
      command->add_option("--contestants", compile->Paths.Contestants,
                          "the directory of contestant directories (CONTEST/contestants)"));
  contestOnly.push_back(
      command->add_option("--task", compile->Tasks, "compile only this task (repeatable)"));
  contestOnly.push_back(
      command->add_option("--contestant", compile->Contestants,
                          "compile only this contestant, as listed (repeatable)"));
  contestOnly.push_back(command
                            ->add_option("--jobs,-j", compile->Jobs,
                                         "compilations at once (default: the logical CPUs)")
                            ->check(CLI::Range(1, 4096)));
  command
      ->add_option("--cpu-limit", compile->Cpu,
                   "seconds of processor time a compilation may use (10)")
      ->check(CLI::Range(0.1, 1e5));
  command
      ->add_option("--wall-limit", compile->Wall,
                   "seconds of wall time a compilation may take (30)")
      ->check(CLI::Range(0.1, 1e6));
  command->add_option("--memory", compile->Memory, "MiB of memory a compilation may use (1024)")
      ->check(CLI::Range(1.0, 1048576.0));
  command->add_option("--processes", compile->Processes, "processes a compilation may have (32)")
      ->check(CLI::Range(1, 4096));
  command
      ->add_option("--output-limit", compile->OutputLimit,
                   "MiB a compiler may write in a file (64)")
      ->check(CLI::Range(0.001, 1048576.0));
  command
      ->add_option("--space", compile->Space, "MiB of files a compilation may leave in all (256)")
      ->check(CLI::Range(1.0, 1048576.0));
  // The upper bound keeps ids counted up from the base within 32 bits: 4000000000 plus the 4096
  // that --jobs allows is still below 4294967296.
  command->add_option("--uid-base", compile->UidBase, "the first of the slots' user ids (70000)")
      ->check(CLI::Range(1000u, 4000000000u));
  AddJobOptions(*command, compile->Choice, "compile", false);
  // AddJobOptions has to come first: get_option throws when the command has no option of that
  // name.
  for (const char* name : {"--list", "--one", "--shard"})
    contestOnly.push_back(command->get_option(name));
  CLI::Option* list = command->add_flag("--list-languages", compile->ListLanguages,
                                        "print the languages, their compilers' versions and "
                                        "commands, and exit");
  for (CLI::Option* option : contestOnly) list->excludes(option);
  command->add_option("--languages", compile->Languages,
                      "a JSON file of languages added to the built-in ones or replacing them");
  command->callback([compile, &exitCode] {
    // The table starts as the built-in one and is changed before --list-languages is looked at, so
    // the listing shows the languages of the JSON file too.
    std::vector<Language> languages = BuiltInLanguages();
    std::string error;
    if (!compile->Languages.empty() && !ReadLanguages(compile->Languages, languages, error)) {
      std::cerr << "gradkit compile: --languages " << ShownText(compile->Languages) << ": "
                << ShownText(error) << "\n";
      exitCode = ExitUsage;
      return;
    }
    if (compile->ListLanguages) {
      ListLanguages(languages, std::cout);
      exitCode = 0;
      return;
    }
    if (compile->Paths.Contest.empty()) {
      std::cerr << "gradkit compile: CONTEST is required (or --list-languages)\n";
      exitCode = ExitUsage;
      return;
    }
    // Both are called before either result is tested, so one run can tell of a bad path and a bad
    // job choice together.
    const auto paths = ChosenPaths(compile->Paths, "compile", std::cerr);
    const auto jobs = ChosenJobs(compile->Choice, "compile", std::cerr);
    if (!paths || !jobs) {
      exitCode = ExitUsage;
      return;
    }
    CompileOptions options;
    options.Paths = *paths;
    options.Tasks = compile->Tasks;
    options.Contestants = compile->Contestants;
    // hardware_concurrency may return 0 when the number is not known; the maximum with 1 still
    // gives one worker.
    options.Jobs = compile->Jobs > 0
                       ? compile->Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.Choice = *jobs;
    options.Languages = languages;
    options.UidBase = compile->UidBase;
    options.CpuSeconds = compile->Cpu;
    options.WallSeconds = compile->Wall;
    options.MemoryBytes = MebibytesToBytes(compile->Memory);
    options.Processes = compile->Processes;
    options.OutputBytes = MebibytesToBytes(compile->OutputLimit);
    options.SpaceBytes = MebibytesToBytes(compile->Space);
    exitCode = CompileContest(options, std::cout, std::cerr);
  });
}

}  // namespace grader::tool
