#include "tool/sandbox/reclaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TempDirectory = "/tmp";
constexpr std::string_view ScratchPrefix = "gradkit-";
constexpr std::string_view CgroupPrefix = "gradkit-";
constexpr std::string_view ScratchKinds[] = {"run-", "check-", "probes-"};
constexpr std::size_t ScratchSuffix = 6;  // mkdtemp's XXXXXX

// A mount point of /proc/self/mountinfo, its octal escapes undone.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      const auto [end, failed] =
          std::from_chars(field.data() + i + 1, field.data() + i + 4, value, 8);
      if (failed == std::errc() && end == field.data() + i + 4) {
        text += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

// Detaches every mount at or below `directory`, the deepest first.
void UnmountBelow(const std::string& directory) {
  std::ifstream info("/proc/self/mountinfo");
  std::vector<std::string> points;
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    point = Unescaped(point);
    if (point == directory || point.starts_with(directory + "/")) points.push_back(point);
  }
  std::sort(points.begin(), points.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& point : points) ::umount2(point.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
}

void RemoveTree(const std::string& directory) {
  UnmountBelow(directory);
  std::error_code error;
  fs::remove_all(directory, error);
}

// The pid that `rest` starts with, followed by `tail` characters after a
// "-" (none and no "-" for 0), or 0 when `rest` is not of that form. The
// form is exact: other commands' scratch (gradkit check's
// gradkit-check-<8 hex digits>, say) may read as a pid too, but it is theirs.
pid_t PidIn(std::string_view rest, std::size_t tail) {
  pid_t pid = 0;
  const auto [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (failed != std::errc() || pid <= 0) return 0;
  const std::string_view after(end, rest.data() + rest.size() - end);
  if (tail == 0) return after.empty() ? pid : 0;
  return after.size() == tail + 1 && after[0] == '-' ? pid : 0;
}

bool Alive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Kills what is left in the group and removes it, its children first.
void RemoveGroupTree(const std::string& group) {
  std::error_code error;
  std::vector<std::string> children;
  for (const auto& entry : fs::directory_iterator(group, error)) {
    if (entry.is_directory(error) && !entry.is_symlink(error)) children.push_back(entry.path());
  }
  for (const std::string& child : children) RemoveGroupTree(child);
  for (int round = 0; round < 100; ++round) {
    std::ifstream procs(group + "/cgroup.procs");
    bool any = false;
    pid_t pid = 0;
    while (procs >> pid) {
      any = true;
      ::kill(pid, SIGKILL);
    }
    if (!any || ::rmdir(group.c_str()) == 0) break;
    ::usleep(10000);
  }
  ::rmdir(group.c_str());
}

}  // namespace

void Scratch::Remove() {
  if (!path_.empty()) RemoveTree(path_);
  if (lock_ >= 0) ::close(lock_);
  path_.clear();
  lock_ = -1;
}

bool Scratch::Make(const std::string& kind, unsigned mode) {
  std::string pattern = std::string(TempDirectory) + "/" + std::string(ScratchPrefix) + kind + "-" +
                        std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  path_ = pattern;
  lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0 && ::chmod(path_.c_str(), mode) == 0;
}

void ReclaimLeftovers(const CgroupSystem& cgroups) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(TempDirectory, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(ScratchPrefix)) continue;
    const std::string_view rest = std::string_view(name).substr(ScratchPrefix.size());
    pid_t pid = 0;
    for (const std::string_view kind : ScratchKinds) {
      if (rest.starts_with(kind)) pid = PidIn(rest.substr(kind.size()), ScratchSuffix);
    }
    // A live process may be making it now, before its lock is taken.
    if (pid == 0 || Alive(pid)) continue;
    const int handle =
        ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) continue;
    struct stat status {};
    // Root gives the sandbox's check directory to the slot's user.
    const bool owned =
        ::fstat(handle, &status) == 0 && (status.st_uid == ::geteuid() || ::geteuid() == 0);
    if (owned && ::flock(handle, LOCK_EX | LOCK_NB) == 0) RemoveTree(entry.path());
    ::close(handle);
  }
  for (const std::string* root :
       {&cgroups.V2, &cgroups.Memory, &cgroups.Pids, &cgroups.Cpu, &cgroups.Cpuset}) {
    if (root->empty()) continue;
    for (const auto& entry : fs::directory_iterator(*root, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(CgroupPrefix)) continue;
      const pid_t pid = PidIn(std::string_view(name).substr(CgroupPrefix.size()), 0);
      if (pid != 0 && pid != ::getpid() && !Alive(pid)) RemoveGroupTree(entry.path());
    }
  }
}

}  // namespace grader::tool
