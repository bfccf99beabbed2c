/*
 * Declares the options shared by the contest commands and turns what was given into checked
 * values. The Add functions bind the fields of the option structs to the parser, which fills them
 * while it parses; the Chosen functions read those fields and so belong after parsing. A refusal
 * is written to `err` and returned as nullopt.
 */
#include "tool/contest/contest_options.h"

#include <fmt/format.h>

#include "tool/text/shown_text.h"

namespace grader::tool {

// The parser keeps references to the fields of `paths`, so the struct must outlive the parsing. An
// option not given leaves its string empty, which ChosenPaths takes as "use the default".
void AddPathOptions(CLI::App& command, PathOptions& paths) {
  command.add_option("CONTEST", paths.Contest, "the contest directory (data/ and contestants/)")
      ->required();
  command.add_option("--out", paths.Out, "where the runs and the report go (CONTEST/results)");
  command.add_option("--data", paths.Data, "the data directory (CONTEST/data)");
  command.add_option("--contestants", paths.Contestants,
                     "the directory of contestant directories (CONTEST/contestants)");
}

std::optional<ContestPaths> ChosenPaths(const PathOptions& options, std::string_view command,
                                        std::ostream& err) {
  ContestPaths paths = DefaultPaths(options.Contest);
  if (!options.Out.empty()) paths.Out = options.Out;
  if (!options.Data.empty()) paths.Data = options.Data;
  if (!options.Contestants.empty()) paths.Contestants = options.Contestants;
  // Tested after the overrides, so that a named directory counts as much as a default one: --out
  // CONTEST/data/new is refused, while the default CONTEST/results beside CONTEST/data passes.
  if (PathWithin(paths.Out, paths.Data) || PathWithin(paths.Out, paths.Contestants)) {
    err << fmt::format(
        "gradkit {}: the output directory {} lies in the data or the contestants' directory\n",
        command, ShownText(paths.Out.string()));
    return std::nullopt;
  }
  return paths;
}

void AddJobOptions(CLI::App& command, JobOptions& jobs, std::string_view verb, bool writesReport) {
  // Only a command that writes a report leaves it out for one job or a shard.
  const std::string_view noReport = writesReport ? ", and write no report" : "";
  command.add_option("--shard", jobs.Shard,
                     fmt::format("I/N: {} only the jobs k with k mod N = I{}", verb, noReport));
  // Kept so that --one can exclude it: listing the jobs and running one of them cannot be asked
  // for together.
  CLI::Option* list =
      command.add_flag("--list", jobs.List, "print the jobs, CONTESTANT<TAB>TASK, and run none");
  command.add_option("--one", jobs.One, fmt::format("{} one job of the list{}", verb, noReport))
      ->expected(2)
      ->type_name("CONTESTANT TASK")
      ->excludes(list);
}

std::optional<JobChoice> ChosenJobs(const JobOptions& options, std::string_view command,
                                    std::ostream& err) {
  JobChoice choice;
  if (!options.Shard.empty()) {
    // With 2/3 the jobs 2, 5, 8 and so on are chosen.
    choice.Part = ParseShard(options.Shard);
    if (!choice.Part) {
      err << fmt::format("gradkit {}: --shard takes I/N with 0 <= I < N\n", command);
      return std::nullopt;
    }
  }
  choice.List = options.List;
  // Both words or none, as the option expects two. The names are not looked up here.
  if (options.One.size() == 2) choice.One = std::make_pair(options.One[0], options.One[1]);
  return choice;
}

}  // namespace grader::tool
