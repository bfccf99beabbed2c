#include "tool/sandbox/slots.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace grader::tool {
namespace {

constexpr int SlotLimit = 4096;

bool UidInUse(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  return ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

}  // namespace

std::string LockDirectory() {
  const uid_t user = ::geteuid();
  return user == 0 ? std::string("/run/gradkit") : "/tmp/gradkit-" + std::to_string(user);
}

bool UsableLockDirectory(const std::string& directory) {
  ::mkdir(directory.c_str(), 0700);
  struct stat status {};
  return ::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

std::vector<int> UsableCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
  }
  return cpus;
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
