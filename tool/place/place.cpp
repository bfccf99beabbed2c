#include "tool/place/place.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "files/text.h"
#include "tool/contest/contest_layout.h"
#include "tool/contest/grader_location.h"
#include "tool/contest/usage.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

// The longest own path with which the grader still finds its data.
constexpr std::size_t OwnPathLimit = 255;

// True when the link at `link` leads to a grader: this one, a copy of it, or
// a program named grader (an earlier build or install).
bool LinksToAGrader(const fs::path& link, const fs::path& grader) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  if (error) return false;
  return target.filename() == "grader" || IsSameGrader(link, grader);
}

// Puts a new link to `grader` in place of the link `link`: made under a
// name of its own in the same directory, then renamed onto the old link,
// so that the name is never missing and nothing else is replaced.
bool ReplaceLink(const fs::path& link, const fs::path& grader, std::string& reason) {
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temporary = link.parent_path() / TemporaryName();
    fs::create_symlink(grader, temporary, error);
    if (error == std::errc::file_exists) continue;
    if (error) break;
    fs::rename(temporary, link, error);
    if (!error) return true;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    break;
  }
  reason = error.message();
  return false;
}

// Places the grader for one task of the contest file; false when it could
// not be placed.
bool PlaceTask(const fs::path& dataDir, const ContestTask& task, const fs::path& grader,
               std::ostream& out, std::ostream& err) {
  const fs::path link = ContestantFilePath(dataDir, task.Name + ".exe");
  const std::string name = ShownText(link.filename().string());
  std::error_code error;
  const std::string own = fs::absolute(link, error).lexically_normal().string();
  if (own.size() > OwnPathLimit) {
    err << fmt::format(
        "gradkit place: {}: its path is {} bytes long; the grader finds its data only by a "
        "path of at most {} bytes\n",
        name, own.size(), OwnPathLimit);
    return false;
  }
  if (own.find('\\') != std::string::npos) {
    err << fmt::format(
        "gradkit place: {}: its path holds a \"\\\", which the grader reads as a separator\n",
        name);
    return false;
  }
  const std::string target = ShownText(grader.string());
  const fs::file_status status = fs::symlink_status(link, error);
  if (!fs::exists(status)) {
    fs::create_symlink(grader, link, error);
    if (error) {
      err << fmt::format("gradkit place: {}: cannot make the link: {}\n", name, error.message());
      return false;
    }
    out << fmt::format("{} -> {}: placed\n", name, target);
    return true;
  }
  if (fs::is_symlink(status)) {
    const fs::path old = fs::read_symlink(link, error);
    if (!error && old == grader) {
      out << fmt::format("{} -> {}: already placed\n", name, target);
      return true;
    }
    if (!LinksToAGrader(link, grader)) {
      err << fmt::format(
          "gradkit place: {}: a symbolic link to {}, not to a grader; left as it is (remove it "
          "to place the grader)\n",
          name, ShownText(old.string()));
      return false;
    }
    std::string reason;
    if (!ReplaceLink(link, grader, reason)) {
      err << fmt::format("gradkit place: {}: cannot replace the link: {}\n", name, reason);
      return false;
    }
    out << fmt::format("{} -> {}: placed, replacing the link to {}\n", name, target,
                       ShownText(old.string()));
    return true;
  }
  if (fs::is_regular_file(status) && IsSameGrader(link, grader)) {
    out << fmt::format("{}: a copy of {}; left as it is\n", name, target);
    return true;
  }
  err << fmt::format(
      "gradkit place: {}: {}, not a link to a grader; left as it is (remove it to place the "
      "grader)\n",
      name, fs::is_regular_file(status) ? "a file" : "not a file");
  return false;
}

}  // namespace

int PlaceGrader(const fs::path& dataDir, const std::vector<std::string>& tasks,
                const fs::path& grader, std::ostream& out, std::ostream& err) {
  const ContestTasks contest = ReadContestTasks(dataDir);
  if (!contest.Read) {
    err << "gradkit place: " << contest.Error << "\n";
    return ExitUsage;
  }
  for (const std::string& note : contest.Notes) err << "gradkit place: note: " << note << "\n";
  bool all = true;
  for (const std::string& name : tasks) {
    const auto task = std::find_if(
        contest.Tasks.begin(), contest.Tasks.end(),
        [&](const ContestTask& t) { return UpperCase(Text(name)) == UpperCase(Text(t.Name)); });
    if (task == contest.Tasks.end()) {
      err << fmt::format("gradkit place: task {}: verseny.dat has no entry of that name\n",
                         ShownText(name));
      all = false;
      continue;
    }
    all = PlaceTask(dataDir, *task, grader, out, err) && all;
  }
  return all ? ExitPlaced : ExitNotPlaced;
}

}  // namespace grader::tool
