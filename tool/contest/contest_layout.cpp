#include "tool/contest/contest_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "files/platform.h"
#include "tool/contest/stop_meaning.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t NameLimit = 250;  // leaves room for ".grd", ".exe" and ".json"

// A task name that can stand as one file name in a directory.
bool UsableName(std::string_view name) {
  return !name.empty() && name.size() <= NameLimit && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The tool's working directory, asked once: the tool never changes it (a
// grader's directory is set in its own process).
const fs::path& WorkingDirectory() {
  static const fs::path directory = [] {
    std::error_code error;
    fs::path path = fs::current_path(error);
    return error ? fs::path() : path;
  }();
  return directory;
}

// The system path of `file` in `directory` as the grader resolves it.
std::string Resolved(const fs::path& directory, std::string_view file) {
  const Text built = DataFileName(directory, file);
  return platform::ResolveName(built.View());
}

// The task name that a grader takes from its own file name: the name without
// its last four bytes.
std::string ProgramTaskName(const fs::path& program) {
  const std::string file = program.filename().string();
  return file.substr(0, file.size() - std::min<std::size_t>(file.size(), 4));
}

}  // namespace

ContestPaths DefaultPaths(const fs::path& contest) {
  return {contest / "data", contest / "contestants", contest / "results"};
}

ContestTasks ReadContestTasks(const fs::path& dataDir) {
  ContestTasks tasks;
  std::error_code error;
  if (!fs::is_directory(dataDir, error)) {
    tasks.Error = fmt::format("{}: no such directory", ShownText(dataDir.string()));
    return tasks;
  }
  const ContestRead contest = ReadContestData(dataDir);
  if (!contest.Opened) {
    tasks.Error = fmt::format("{}: verseny.dat cannot be opened (status {})",
                              ShownText(dataDir.string()), contest.OpenStatus);
    return tasks;
  }
  if (contest.Stop.Ended) {
    tasks.Error = fmt::format(
        "{}: the grader stops reading verseny.dat with runtime error {} at byte {} ({}); fix it "
        "with gradkit check",
        ShownText(dataDir.string()), contest.Stop.ExitCode, contest.StopOffset,
        StopMeaning(contest.Stop.ExitCode));
    return tasks;
  }
  tasks.Read = true;
  for (const ContestEntry& entry : contest.Entries) {
    // The grader of this name takes the last matching entry, so an earlier
    // entry it overrides is not a task of its own.
    if (FindTaskEntry(contest, entry.Name.View()) != &entry) continue;
    const std::string name(entry.Name.View());
    if (!UsableName(name)) {
      tasks.Notes.push_back(
          fmt::format("task \"{}\": its name cannot be a file name; left out", ShownText(name)));
      continue;
    }
    ContestTask task;
    task.Name = name;
    task.Shape = {entry.TestCount, entry.RowCount};
    task.TimeLimit = entry.TimeLimit;
    for (int row = 1; row <= entry.RowCount; ++row) {
      std::vector<std::int16_t> points;
      for (int test = 1; test <= entry.TestCount; ++test)
        points.push_back(entry.Points.At(row, test));
      task.Points.push_back(std::move(points));
    }
    const std::string grader = Resolved(dataDir, name + ".exe");
    const fs::path graderPath(grader);
    if (fs::is_regular_file(graderPath, error) &&
        FindTaskEntry(contest, ProgramTaskName(graderPath)) == &entry) {
      task.Placed = true;
      task.Grader = grader;
    }
    tasks.Tasks.push_back(std::move(task));
  }
  return tasks;
}

ContestantList ListContestants(const fs::path& directory) {
  ContestantList list;
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    list.Error = fmt::format("{}: {}", ShownText(directory.string()), error.message());
    return list;
  }
  // Stepped with an error code: a directory that fails while it is listed
  // is an error line, never an exception.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    // The listing's own file types where it has them: no look at each entry.
    if (entry.is_symlink(error)) {
      list.Notes.push_back(fmt::format("{}: a symbolic link, skipped", ShownText(name)));
    } else if (!entry.is_directory(error)) {
      list.Notes.push_back(fmt::format("{}: not a directory, skipped", ShownText(name)));
    } else {
      list.Contestants.push_back({name, entry.path()});
    }
  }
  if (error) {
    list.Error = fmt::format("{}: {}", ShownText(directory.string()), error.message());
    return list;
  }
  std::sort(list.Contestants.begin(), list.Contestants.end(),
            [](const Contestant& a, const Contestant& b) { return a.Name < b.Name; });
  std::sort(list.Notes.begin(), list.Notes.end());
  list.Read = true;
  return list;
}

fs::path ContestantFilePath(const fs::path& directory, std::string_view file) {
  // The grader names the file in its working directory, so only the file's
  // own name goes through its name rules; a "\" in the directory's path
  // would read as a separator there, and then the name is taken exactly.
  // Only a path that holds a backslash can make one.
  if (directory.native().find('\\') == std::string::npos &&
      WorkingDirectory().native().find('\\') == std::string::npos) {
    return fs::path(Resolved(directory, file));
  }
  // As fs::absolute would make it; nothing when the working directory is gone.
  const fs::path whole = directory.is_absolute()      ? directory
                         : WorkingDirectory().empty() ? fs::path()
                                                      : WorkingDirectory() / directory;
  const std::string absolute = whole.lexically_normal().string();
  if (absolute.find('\\') != std::string::npos) return directory / file;
  return fs::path(Resolved(directory, file));
}

bool PathWithin(const fs::path& inner, const fs::path& outer) {
  std::error_code error;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner, error), error);
  const fs::path b = fs::weakly_canonical(fs::absolute(outer, error), error);
  auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

}  // namespace grader::tool
