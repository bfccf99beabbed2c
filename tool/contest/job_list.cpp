/*
 * Builds the list of contestant and task pairs a command works on, then narrows it. Tasks are
 * chosen first, AllJobs crosses them with the contestants, and KeepContestants and PickJobs shrink
 * that list in place. Jobs are only pointers into the ContestTasks and ContestantList they came
 * from, so both must outlive the list and stay unmoved.
 */
#include "tool/contest/job_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "files/text.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// Task names match without regard to case, while contestant names below must match exactly.
bool SameTask(std::string_view a, std::string_view b) {
  return UpperCase(Text(a)) == UpperCase(Text(b));
}

}  // namespace

bool ChosenTasks(const ContestTasks& contest, const std::vector<std::string>& names,
                 bool placedOnly, std::string_view command, std::vector<const ContestTask*>& chosen,
                 std::ostream& err) {
  // Without names, unplaced tasks are left out even when `placedOnly` is false, and an empty
  // choice still counts as success.
  if (names.empty()) {
    for (const ContestTask& task : contest.Tasks) {
      if (task.Placed) chosen.push_back(&task);
    }
    return true;
  }
  bool found = true;
  // Walking the tasks rather than the names keeps the contest's order and adds a task once even if
  // it is named twice.
  for (const ContestTask& task : contest.Tasks) {
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return SameTask(name, task.Name);
    });
    if (named && (task.Placed || !placedOnly)) chosen.push_back(&task);
  }
  for (const std::string& name : names) {
    // The search is in `chosen`, not in the contest, so an existing but unplaced task is also
    // reported when `placedOnly` is set. `chosen` should come in empty, or its old tasks would
    // count as known.
    const bool known = std::any_of(chosen.begin(), chosen.end(), [&](const ContestTask* task) {
      return SameTask(name, task->Name);
    });
    if (known) continue;
    if (placedOnly) {
      err << fmt::format("gradkit {}: task {}: no such task with a grader placed as {}.exe\n",
                         command, ShownText(name), ShownText(name));
    } else {
      err << fmt::format("gradkit {}: task {}: no such task in the contest file\n", command,
                         ShownText(name));
    }
    found = false;
  }
  return found;
}

std::vector<ContestJob> AllJobs(const ContestantList& contestants,
                                const std::vector<const ContestTask*>& tasks) {
  std::vector<ContestJob> jobs;
  for (const Contestant& who : contestants.Contestants) {
    for (const ContestTask* task : tasks) jobs.push_back({&who, task});
  }
  return jobs;
}

bool KeepContestants(const std::vector<std::string>& names, std::string_view command,
                     std::vector<ContestJob>& jobs, std::ostream& err) {
  if (names.empty()) return true;
  // All names are checked before anything is erased, so a refusal leaves `jobs` whole.
  for (const std::string& name : names) {
    const bool known = std::any_of(jobs.begin(), jobs.end(), [&](const ContestJob& job) {
      return ListedName(job.Who->Name) == name;
    });
    if (!known) {
      err << fmt::format("gradkit {}: no contestant {} (see gradkit {} --list)\n", command,
                         ShownText(name), command);
      return false;
    }
  }
  std::erase_if(jobs, [&](const ContestJob& job) {
    return std::find(names.begin(), names.end(), ListedName(job.Who->Name)) == names.end();
  });
  return true;
}

void ListJobs(const std::vector<ContestJob>& jobs, std::ostream& out) {
  for (const ContestJob& job : jobs) {
    out << ListedName(job.Who->Name) << '\t' << job.Task->Name << '\n';
  }
}

bool PickJobs(const JobChoice& choice, std::string_view command, std::vector<ContestJob>& jobs,
              std::ostream& err) {
  if (choice.One) {
    const auto& [name, taskName] = *choice.One;
    std::vector<ContestJob> one;
    for (const ContestJob& job : jobs) {
      if (ListedName(job.Who->Name) == name && SameTask(job.Task->Name, taskName)) {
        one.push_back(job);
      }
    }
    if (one.empty()) {
      err << fmt::format("gradkit {}: no job {} {} (see gradkit {} --list)\n", command,
                         ShownText(name), ShownText(taskName), command);
      return false;
    }
    jobs = one;
  }
  if (choice.Part) {
    std::vector<ContestJob> part;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      // Jobs are dealt out in turn: of 7 jobs in 3 parts, part 1 takes positions 1 and 4, and part
      // 0 takes 0, 3 and 6. Parts of separate runs fit together only if each run starts from the
      // same list in the same order. Count must not be 0, which ParseShard ensures.
      if (k % static_cast<std::size_t>(choice.Part->Count) ==
          static_cast<std::size_t>(choice.Part->Index)) {
        part.push_back(jobs[k]);
      }
    }
    jobs = part;
  }
  return true;
}

bool ReadChosenTasks(const std::filesystem::path& data, const std::vector<std::string>& names,
                     bool placedOnly, std::string_view command, ContestTasks& contest,
                     std::vector<const ContestTask*>& tasks, std::ostream& err) {
  // Filled before the choice is made, because `tasks` receives pointers into it.
  contest = ReadContestTasks(data);
  if (!contest.Read) {
    err << "gradkit " << command << ": " << contest.Error << "\n";
    return false;
  }
  for (const std::string& note : contest.Notes)
    err << "gradkit " << command << ": note: " << note << "\n";
  return ChosenTasks(contest, names, placedOnly, command, tasks, err);
}

}  // namespace grader::tool
