#include "tool/sandbox/slots.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "tool/system/cpu_topology.h"

namespace grader::tool {
namespace {

constexpr int SlotLimit = 4096;
constexpr int LockPlaces = 16;  // /tmp/gradkit-UID, then .1, .2, ...

bool UidInUse(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  return ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

// Whether a process runs as `uid` (as its real, effective, saved or file
// system user): someone else's, or one a killed run left. Its processes
// would count against the slot's process limit, so the box might not start.
bool UidHasProcesses(unsigned uid) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  const std::string wanted = std::to_string(uid);
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) != 0) continue;
      std::istringstream ids(line.substr(4));
      std::string id;
      while (ids >> id) found = found || id == wanted;
      break;
    }
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace

std::string LockDirectory() {
  const uid_t user = ::geteuid();
  if (user == 0 && UsableLockDirectory("/run/gradkit")) return "/run/gradkit";
  // A user's usual places in turn: another user may have made the first.
  const std::string base = "/tmp/gradkit-" + std::to_string(user);
  for (int other = 0; other < LockPlaces; ++other) {
    const std::string place = other == 0 ? base : base + "." + std::to_string(other);
    if (UsableLockDirectory(place)) return place;
  }
  // None: locks of this run alone, which other runs do not see.
  std::string fresh = base + ".XXXXXX";
  return ::mkdtemp(fresh.data()) != nullptr ? fresh : std::string();
}

unsigned ScratchBaseMode(const Sandbox& sandbox) {
  return sandbox.Root && sandbox.Boxed ? 0711 : 0700;
}

bool MakeSlotScratch(const Sandbox& sandbox, const Slot& slot, const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  if (!sandbox.Root || !sandbox.Boxed) return true;
  // The slot's user reads and runs the copies through its group.
  return ::chown(path.c_str(), 0, slot.Uid) == 0 && ::chmod(path.c_str(), 0750) == 0;
}

bool UsableLockDirectory(const std::string& directory) {
  ::mkdir(directory.c_str(), 0700);
  struct stat status {};
  return ::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

std::vector<int> UsableCpus() {
  return CoresFirst(SystemCpuRoot, AllowedCpus());
}

bool AcquireSlot(const std::string& lockDir, const Sandbox& sandbox, const std::vector<int>& cpus,
                 Slot& slot) {
  for (int index = 0; index < SlotLimit; ++index) {
    const unsigned uid = sandbox.Options.UidBase + static_cast<unsigned>(index);
    if (sandbox.Root && UidInUse(uid)) continue;
    const std::string path = lockDir + "/slot-" + std::to_string(index) + ".lock";
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0) continue;
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
      ::close(handle);
      continue;
    }
    if (sandbox.Root && UidHasProcesses(uid)) {
      ::close(handle);
      continue;
    }
    slot.Index = index;
    slot.Uid = uid;
    slot.Cpu = cpus.empty() ? -1 : cpus[static_cast<std::size_t>(index) % cpus.size()];
    slot.Lock = handle;
    return true;
  }
  return false;
}

void ReleaseSlot(Slot& slot) {
  if (slot.Lock >= 0) ::close(slot.Lock);
  slot.Lock = -1;
}

}  // namespace grader::tool
