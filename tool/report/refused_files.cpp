/*
 * Lists the names the grader will open for a task, looks at each without following a link, and
 * gathers the refused ones into one note for each kind of refusal. The notes come in the order of
 * the enum, the names within a note in the order of opening.
 */
#include "tool/report/refused_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "files/platform.h"
#include "grading/test_preparation.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// The values index RefusalText and the lists in RefusedFiles, so both orders must match and None
// must stay 0.
enum class Refusal : std::uint8_t { None, Link, HardLink, NotRegular, ReadOnly };

constexpr std::array<std::string_view, 5> RefusalText = {
    "", "symbolic link (the grader never follows one)",
    "hard link (a file of more than one name, which the grader refuses)",
    "not a regular file (the grader opens only those)",
    "read-only (the grader needs write access)"};

// The first match wins. The type comes before the link count because a directory commonly has a
// count above one. Read-only means no write bit for anybody: 0444 is refused, 0644 is not.
Refusal RefusalOf(const struct stat& info, bool writes) {
  if (S_ISLNK(info.st_mode)) return Refusal::Link;
  if (!S_ISREG(info.st_mode)) return Refusal::NotRegular;
  if (info.st_nlink > 1) return Refusal::HardLink;
  if (writes && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Refusal::ReadOnly;
  return Refusal::None;
}

Refusal RefusalOf(int directory, const std::string& name, bool writes) {
  struct stat info {};
  // A name that cannot be looked at, a missing one included, gives no refusal.
  if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Refusal::None;
  return RefusalOf(info, writes);
}

}  // namespace

std::vector<std::string> RefusedFiles(int directory, const ContestTask& task) {
  if (directory < 0) return {};
  // The names in the order the grader opens them, each with whether it asks
  // for write access.
  std::vector<std::pair<std::string, bool>> names = {{task.Name + ".exe", true}};
  // Each test takes its id from one character of TestIdChars, so a larger count would read past
  // its end; a negative one gives no tests.
  const int tests = std::clamp(task.Shape.Tests, 0, static_cast<int>(TestIdChars.size()));
  for (int t = 0; t < tests; ++t) {
    const char id = TestIdChars[static_cast<std::size_t>(t)];
    names.emplace_back(task.Name + ".st" + id, true);
    names.emplace_back(task.Name + ".ki" + id, false);
  }
  names.emplace_back(task.Name + ".grd", true);

  std::array<std::string, RefusalText.size()> listed;
  for (const auto& [built, writes] : names) {
    // A name that is there as built is the one the grader takes, and its
    // one look tells the refusal too; any other name is found as the
    // grader finds it.
    struct stat info {};
    // c_str() ends at a zero byte, so a name holding one would be looked up cut short.
    const bool asBuilt = built.find('\0') == std::string::npos &&
                         ::fstatat(directory, built.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    const std::string name = asBuilt ? built : platform::ResolveNameAt(directory, built);
    const auto refusal = static_cast<std::size_t>(asBuilt ? RefusalOf(info, writes)
                                                          : RefusalOf(directory, name, writes));
    if (refusal == 0) continue;
    if (!listed[refusal].empty()) listed[refusal] += ", ";
    listed[refusal] += ShownText(name);
  }
  std::vector<std::string> notes;
  for (std::size_t r = 1; r < listed.size(); ++r) {
    if (!listed[r].empty()) notes.push_back(std::string(RefusalText[r]) + ": " + listed[r]);
  }
  return notes;
}

}  // namespace grader::tool
