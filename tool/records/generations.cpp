/*
 * Moves a task's earlier outputs and time records into numbered directories under old/, so that a
 * move cut short can be taken up again. RunFilesAt gives the names and NextGeneration a number;
 * with these in an EarlierFiles, MoveEarlier does the moving. When a run ended part way,
 * FinishEarlierMove completes the move from that record alone. Directories come in as open
 * handles, and names are resolved against them.
 */
#include "tool/records/generations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// The tests end a run at a named point, as a kill would.
void TestStop([[maybe_unused]] std::string_view point) {
#ifdef GRADKIT_TEST_SEAMS
  const char* at = std::getenv("GRADKIT_TEST_STOP_AT");
  if (at != nullptr && point == at) ::raise(SIGKILL);
#endif
}

// A generation's number: digits only, no leading zero.
int GenerationOf(const std::string& name) {
  // Nine digits fit an int, so the + 1 in NextGeneration cannot overflow. "007", "12a" and
  // "1234567890" all give 0, which NextGeneration passes over.
  if (name.empty() || name.size() > 9 || name[0] == '0') return 0;
  int value = 0;
  const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), value);
  return failed == std::errc() && end == name.data() + name.size() ? value : 0;
}

DirectoryHandle OpenGeneration(int old, int generation, std::string& error) {
  const std::string name = std::to_string(generation);
  // An existing directory is accepted, since a resumed move finds the one its first attempt made.
  if (::mkdirat(old, name.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "old/" + name + ": " + std::strerror(errno);
    return DirectoryHandle();
  }
  DirectoryHandle handle(
      ::openat(old, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle.Open()) error = "old/" + name + ": " + std::strerror(errno);
  return handle;
}

bool Exists(int directory, const std::string& name) {
  // A symbolic link counts as existing even when its target is gone.
  struct stat status {};
  return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::vector<std::string> RunFilesAt(int contestant, const std::string& task) {
  std::vector<std::string> names;
  for (std::string& name : NamesAt(contestant)) {
    if (RunFileName(name, task)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

int NextGeneration(int old) {
  int largest = 0;
  for (const std::string& name : NamesAt(old)) largest = std::max(largest, GenerationOf(name));
  return largest + 1;
}

bool MoveEarlier(int contestant, int old, const EarlierFiles& earlier,
                 const std::vector<std::string>& names, std::string& error) {
  if (names.empty()) return true;
  const DirectoryHandle generation = OpenGeneration(old, earlier.Generation, error);
  if (!generation.Open()) return false;
  for (const std::string& name : names) {
    // The first failure ends the loop; files already moved stay in the generation.
    if (!MoveAt(contestant, name, generation.Get(), error)) return false;
    TestStop("earlier-file-moved");
  }
  return true;
}

bool FinishEarlierMove(int contestant, int old, const EarlierFiles& earlier, std::string& error) {
  if (earlier.Generation == 0 || earlier.Files.empty()) return true;
  const DirectoryHandle generation = OpenGeneration(old, earlier.Generation, error);
  if (!generation.Open()) return false;
  // Files holds shown forms, so the real names come from the directory and are compared through
  // ShownText. A name already in the generation is left in both places, never moved over.
  for (const std::string& name : NamesAt(contestant)) {
    if (std::find(earlier.Files.begin(), earlier.Files.end(), ShownText(name)) ==
            earlier.Files.end() ||
        Exists(generation.Get(), name)) {
      continue;
    }
    if (!MoveAt(contestant, name, generation.Get(), error)) return false;
  }
  return true;
}

}  // namespace grader::tool
