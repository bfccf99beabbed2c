// The jobs of a contest: the tasks chosen, every contestant for each, and the
// part of that list one run takes (one job, or a shard).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/contest/contest_options.h"

namespace grader::tool {

// The tasks asked for by --task, matched as the grader matches its own name,
// or every placed one when none is named. A named task must be placed when
// `placedOnly`; false after a line on `err` for each name that matches none.
bool ChosenTasks(const ContestTasks& contest, const std::vector<std::string>& names,
                 bool placedOnly, std::string_view command, std::vector<const ContestTask*>& chosen,
                 std::ostream& err);

// Reads the contest file of `data` into `contest`, its notes on `err`, and
// the tasks `names` choose (as ChosenTasks) into `tasks`; false after a line
// on `err` when the file cannot be read or a name matches no task.
bool ReadChosenTasks(const std::filesystem::path& data, const std::vector<std::string>& names,
                     bool placedOnly, std::string_view command, ContestTasks& contest,
                     std::vector<const ContestTask*>& tasks, std::ostream& err);

struct ContestJob {
  const Contestant* Who = nullptr;
  const ContestTask* Task = nullptr;
};

// Every contestant for each task, contestant by contestant.
std::vector<ContestJob> AllJobs(const ContestantList& contestants,
                                const std::vector<const ContestTask*>& tasks);

// The jobs of the contestants `names` (as listed), all when none is named;
// false after a line on `err` when a name is no contestant's.
bool KeepContestants(const std::vector<std::string>& names, std::string_view command,
                     std::vector<ContestJob>& jobs, std::ostream& err);

// Prints the jobs, CONTESTANT<TAB>TASK one a line.
void ListJobs(const std::vector<ContestJob>& jobs, std::ostream& out);

// The jobs that the choice's --one and --shard leave; false after a line on
// `err` when --one names no job.
bool PickJobs(const JobChoice& choice, std::string_view command, std::vector<ContestJob>& jobs,
              std::ostream& err);

}  // namespace grader::tool
