// The command-line options that name a contest's places and pick its jobs,
// the same for every command that runs something over a contest.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/contest/shard.h"

namespace grader::tool {

struct PathOptions {
  std::string Contest;
  std::string Out;
  std::string Data;
  std::string Contestants;
};

// CONTEST, --out, --data and --contestants.
void AddPathOptions(CLI::App& command, PathOptions& paths);

// The paths, or nullopt after a usage line on `err` when the output would
// land among the organiser's data or in the contestants' directories.
std::optional<ContestPaths> ChosenPaths(const PathOptions& options, std::string_view command,
                                        std::ostream& err);

// --list, --one CONTESTANT TASK and --shard I/N as given.
struct JobOptions {
  bool List = false;
  std::vector<std::string> One;
  std::string Shard;
};

void AddJobOptions(CLI::App& command, JobOptions& jobs, std::string_view verb, bool writesReport);

// What the job options ask for, checked.
struct JobChoice {
  bool List = false;                                       // print the jobs, run nothing
  std::optional<std::pair<std::string, std::string>> One;  // CONTESTANT (as listed), TASK
  std::optional<Shard> Part;
};

// The choice, or nullopt after a usage line on `err` for a malformed shard.
std::optional<JobChoice> ChosenJobs(const JobOptions& options, std::string_view command,
                                    std::ostream& err);

// What a command that runs programs over a contest works on: its places, the
// tasks and contestants named, the jobs chosen, and how many run at once.
struct ContestWork {
  ContestPaths Paths;
  std::vector<std::string> Tasks;
  std::vector<std::string> Contestants;  // as listed; all when empty
  int Jobs = 1;
  JobChoice Choice;
};

}  // namespace grader::tool
