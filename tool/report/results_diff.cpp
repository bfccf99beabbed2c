/*
 * Compares two results files and prints one line for each difference it finds. ReadResults checks
 * a file's shape and loads it into nested maps. DiffResults loads both files before it compares
 * anything, then pairs the two sides by key: contestants by id, tasks by name, cells by test and
 * row. Scores, ranks, totals and results are held as text, so a change is simply two strings that
 * differ. The lines are gathered first and written at the end, and their presence decides the
 * return value. DiffReports runs the same comparison on the previous and current reports in one
 * output directory.
 */
#include "tool/report/results_diff.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "tool/contest/usage.h"
#include "tool/records/strict_json.h"
#include "tool/report/grade_file_reader.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

using nlohmann::json;

constexpr std::size_t ResultsLimit = std::size_t{1} << 30;

// One cell of a task's grid. Both fields are compared as strings, so a result that goes from null
// to 0 is a change and shows as "none -> 0".
struct Row {
  std::string Result;  // as written in the file: a number or null
  std::string Verdict;
};

// The pair key sorts by test and then by row, so (1, 3) comes before (2, 1) and DiffTask reports
// the cells in that order.
struct TaskState {
  std::string Run;
  std::string Score;
  std::map<std::pair<int, int>, Row> Rows;  // (test, row)
};

struct ContestantState {
  std::string Name;
  std::string Rank;
  std::string Total;
  std::map<std::string, TaskState> Tasks;
};

// Contestant ids must be unique within a file. TaskOrder is kept apart because the Tasks maps sort
// by name and would lose the contest's own order.
struct Results {
  std::vector<std::string> TaskOrder;
  std::map<std::string, ContestantState> Contestants;  // by id
  std::vector<std::string> Order;                      // ids, as ranked
};

// Gives null both for a missing key and for a value of another type, so callers need one test for
// either. The pointer leads into `object` and lasts only as long as the document does.
const json* Member(const json& object, const char* key, json::value_t type) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end()) return nullptr;
  if (found->type() != type) {
    // The JSON library stores a parsed 5 as unsigned and -5 as signed. A caller asking for an
    // integer must get both, or ordinary test numbers would be refused.
    const bool number =
        type == json::value_t::number_integer && found->type() == json::value_t::number_unsigned;
    if (!number) return nullptr;
  }
  return &*found;
}

bool Text(const json& object, const char* key, std::string& value) {
  const json* found = Member(object, key, json::value_t::string);
  if (found == nullptr) return false;
  value = found->get<std::string>();
  return true;
}

// A number or null, kept as written.
bool Scalar(const json& object, const char* key, std::string& value) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  // Integers of either sign pass, while 12.5 or "12" in quotes fails and, through the callers,
  // makes the whole file unacceptable.
  if (found == object.end() || !(found->is_null() || found->is_number_integer())) return false;
  value = found->is_null() ? "none" : found->dump();
  return true;
}

bool Integer(const json& object, const char* key, int& value) {
  const json* found = Member(object, key, json::value_t::number_integer);
  if (found == nullptr) return false;
  const auto number = found->get<std::int64_t>();
  // The bounds are checked on the 64-bit value, before the cast, so the narrowing to int cannot
  // change the number.
  if (number < -100000 || number > 100000) return false;
  value = static_cast<int>(number);
  return true;
}

// On false, `state` and `name` may be partly filled; ReadResults then gives up on the whole file,
// so they are never compared.
bool ReadTask(const json& task, TaskState& state, std::string& name) {
  const json* tests = Member(task, "tests", json::value_t::array);
  if (!Text(task, "task", name) || !Text(task, "run", state.Run) ||
      !Scalar(task, "score", state.Score) || tests == nullptr) {
    return false;
  }
  for (const json& test : *tests) {
    int number = 0;
    const json* rows = Member(test, "rows", json::value_t::array);
    if (!Integer(test, "test", number) || rows == nullptr) return false;
    for (const json& row : *rows) {
      int rowNumber = 0;
      Row cell;
      if (!Integer(row, "row", rowNumber) || !Scalar(row, "result", cell.Result) ||
          !Text(row, "verdict", cell.Verdict)) {
        return false;
      }
      // If a file repeats a test and row, the later entry replaces the earlier one.
      state.Rows[{number, rowNumber}] = cell;
    }
  }
  return true;
}

bool ReadResults(const std::filesystem::path& path, Results& results, std::string& reason) {
  const auto bytes = ReadSmallFile(path, ResultsLimit, reason);
  if (!bytes) return false;
  const json document = ParseJsonStrictly(*bytes);
  // Set only after the read, so that a failed read keeps the reason ReadSmallFile gave. Every
  // return of false below shares this text.
  reason = "not a results file of gradkit report";
  std::string format;
  if (document.is_discarded() || !Text(document, "format", format) ||
      format != "gradkit-results-1") {
    return false;
  }
  const json* tasks = Member(document, "tasks", json::value_t::array);
  const json* contestants = Member(document, "contestants", json::value_t::array);
  if (tasks == nullptr || contestants == nullptr) return false;
  for (const json& task : *tasks) {
    std::string name;
    if (!Text(task, "name", name)) return false;
    results.TaskOrder.push_back(name);
  }
  for (const json& contestant : *contestants) {
    ContestantState state;
    std::string id;
    const json* taskList = Member(contestant, "tasks", json::value_t::array);
    if (!Text(contestant, "id", id) || !Text(contestant, "name", state.Name) ||
        !Scalar(contestant, "rank", state.Rank) || !Scalar(contestant, "total", state.Total) ||
        taskList == nullptr) {
      return false;
    }
    for (const json& task : *taskList) {
      TaskState taskState;
      std::string name;
      if (!ReadTask(task, taskState, name)) return false;
      state.Tasks[name] = std::move(taskState);
    }
    // A repeated id refuses the file: the id is what pairs a contestant across the two files, and
    // two entries could not be told apart.
    if (results.Contestants.count(id) != 0) return false;
    results.Order.push_back(id);
    results.Contestants[id] = std::move(state);
  }
  return true;
}

// The file's texts are shown forms already; shown again, their escapes stay
// as they are and nothing else reaches the terminal raw.
std::string Quoted(const std::string& text) {
  return "\"" + ShownAgain(text) + "\"";
}

// Appends the lines for one contestant's task that both files have: first the run, then each
// changed cell, then the score.
void DiffTask(const std::string& who, const std::string& task, const TaskState& before,
              const TaskState& after, std::vector<std::string>& lines) {
  const std::string where = fmt::format("{} {}", who, ShownAgain(task));
  if (before.Run != after.Run) {
    lines.push_back(
        fmt::format("{}: run {} -> {}", where, ShownAgain(before.Run), ShownAgain(after.Run)));
  }
  // Joins the two grids by key. A new entry starts with two null pointers and each loop fills its
  // own side, so a null marks the missing one: with (1, 1) in both and (2, 1) only in `after`, the
  // second has a null `first` and is reported as new. At least one side is always set.
  std::map<std::pair<int, int>, std::pair<const Row*, const Row*>> rows;
  for (const auto& [key, row] : before.Rows) rows[key].first = &row;
  for (const auto& [key, row] : after.Rows) rows[key].second = &row;
  for (const auto& [key, pair] : rows) {
    const auto [test, row] = key;
    const std::string at = fmt::format("{} test {} row {}", where, test, row);
    if (pair.first == nullptr) {
      lines.push_back(fmt::format("{}: new, result {}, verdict {}", at, pair.second->Result,
                                  Quoted(pair.second->Verdict)));
      continue;
    }
    if (pair.second == nullptr) {
      lines.push_back(fmt::format("{}: gone", at));
      continue;
    }
    std::string change;
    if (pair.first->Result != pair.second->Result) {
      change += fmt::format("result {} -> {}", pair.first->Result, pair.second->Result);
    }
    if (pair.first->Verdict != pair.second->Verdict) {
      if (!change.empty()) change += ", ";
      change += fmt::format("verdict {} -> {}", Quoted(pair.first->Verdict),
                            Quoted(pair.second->Verdict));
    }
    // A cell that changed in both ways gets a single line, such as "result 5 -> 0, verdict ...",
    // and an unchanged one gets none.
    if (!change.empty()) lines.push_back(fmt::format("{}: {}", at, change));
  }
  if (before.Score != after.Score) {
    lines.push_back(fmt::format("{}: score {} -> {}", where, before.Score, after.Score));
  }
}

}  // namespace

// Returns 0 when nothing differs, 1 when something does, and ExitUsage when either file cannot be
// used, in which case nothing is written to `out`.
int DiffResults(const std::filesystem::path& oldFile, const std::filesystem::path& newFile,
                std::ostream& out, std::ostream& err) {
  Results before;
  Results after;
  std::string reason;
  if (!ReadResults(oldFile, before, reason)) {
    err << fmt::format("gradkit diff: {}: {}\n", ShownText(oldFile.string()), reason);
    return ExitUsage;
  }
  if (!ReadResults(newFile, after, reason)) {
    err << fmt::format("gradkit diff: {}: {}\n", ShownText(newFile.string()), reason);
    return ExitUsage;
  }
  std::vector<std::string> lines;
  for (const std::string& task : before.TaskOrder) {
    if (std::find(after.TaskOrder.begin(), after.TaskOrder.end(), task) == after.TaskOrder.end()) {
      lines.push_back(fmt::format("task {}: gone", ShownAgain(task)));
    }
  }
  for (const std::string& task : after.TaskOrder) {
    if (std::find(before.TaskOrder.begin(), before.TaskOrder.end(), task) ==
        before.TaskOrder.end()) {
      lines.push_back(fmt::format("task {}: new", ShownAgain(task)));
    }
  }
  // Contestants by name order of their ids, so that the lines do not move
  // with the ranking.
  std::map<std::string, std::pair<const ContestantState*, const ContestantState*>> everyone;
  for (const auto& [id, state] : before.Contestants) everyone[id].first = &state;
  for (const auto& [id, state] : after.Contestants) everyone[id].second = &state;
  for (const auto& [id, pair] : everyone) {
    const auto [old, now] = pair;
    // The newer name is shown when both files have the contestant; pairing by id keeps a renamed
    // contestant one person here.
    const std::string who = ShownAgain((now != nullptr ? now : old)->Name);
    if (old == nullptr) {
      lines.push_back(fmt::format("{}: new, rank {}, total {}", who, now->Rank, now->Total));
      continue;
    }
    if (now == nullptr) {
      lines.push_back(fmt::format("{}: gone", who));
      continue;
    }
    std::map<std::string, std::pair<const TaskState*, const TaskState*>> tasks;
    for (const auto& [name, task] : old->Tasks) tasks[name].first = &task;
    for (const auto& [name, task] : now->Tasks) tasks[name].second = &task;
    for (const std::string& name : after.TaskOrder) {
      // in the contest's order where it is known
      const auto found = tasks.find(name);
      // Cells are compared only where this contestant has the task in both files. Tasks added to
      // or dropped from the contest were listed above, once each and not again for every
      // contestant.
      if (found == tasks.end() || found->second.first == nullptr || found->second.second == nullptr)
        continue;
      DiffTask(who, name, *found->second.first, *found->second.second, lines);
    }
    if (old->Total != now->Total) {
      lines.push_back(fmt::format("{}: total {} -> {}", who, old->Total, now->Total));
    }
    if (old->Rank != now->Rank) {
      lines.push_back(fmt::format("{}: rank {} -> {}", who, old->Rank, now->Rank));
    }
  }
  for (const std::string& line : lines) out << line << "\n";
  return lines.empty() ? 0 : 1;
}

int DiffReports(const std::filesystem::path& outDir, std::ostream& out, std::ostream& err) {
  for (const char* part : {"previous", "report"}) {
    std::error_code error;
    // symlink_status does not follow a link, so a link to a directory is not taken for a directory
    // and gets its own message. With the error code argument, a missing path is reported below and
    // does not throw.
    const auto status = std::filesystem::symlink_status(outDir / part, error);
    if (!std::filesystem::is_directory(status)) {
      err << fmt::format("gradkit diff: {}: {}\n", ShownText((outDir / part).string()),
                         std::filesystem::is_symlink(status) ? "a symbolic link, refused"
                         : std::string(part) == "previous"
                             ? "no earlier report (there is one once a report is written again)"
                             : "no report");
      return ExitUsage;
    }
  }
  return DiffResults(outDir / "previous" / "results.json", outDir / "report" / "results.json", out,
                     err);
}

}  // namespace grader::tool
