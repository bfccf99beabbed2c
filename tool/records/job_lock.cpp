/*
 * Takes and releases a job's lock through fcntl locks that belong to an open file description.
 * Both takers open the lock file, hand the handle to a local JobLock at once, and move that into
 * the result only on success, so an early return closes the handle. A result thus holds a lock,
 * names a busy holder, or carries an error; for grading it may also be empty.
 */
#include "tool/records/job_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

constexpr std::size_t HolderLimit = 512;

// A length of 0 reaches to the end of the file however it grows, so rewriting the holder's text
// does not matter to the lock.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // must be 0 for an open file description's lock
  return lock;
}

std::string HolderOf(int handle) {
  std::array<char, HolderLimit> buffer{};
  const ssize_t got = ::pread(handle, buffer.data(), buffer.size(), 0);
  std::string text(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.empty() ? "an unknown holder" : ShownText(text);
}

std::string ThisHolder() {
  std::array<char, 256> host{};
  // The last byte stays zero, so a host name cut short still ends.
  if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  return "host " + std::string(host.data()) + ", pid " + std::to_string(::getpid()) + "\n";
}

}  // namespace

JobLock& JobLock::operator=(JobLock&& other) noexcept {
  if (this != &other) {
    // Closing the old handle gives up the lock it held.
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

JobLock::~JobLock() {
  if (handle_ >= 0) ::close(handle_);
}

JobLockTaken TakeRunLock(int directory) {
  JobLockTaken taken;
  const int handle =
      ::openat(directory, JobLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (handle < 0) {
    taken.Error = std::string("the job's lock cannot be opened: ") + std::strerror(errno);
    return taken;
  }
  JobLock lock(handle);
  struct flock wanted = WholeFile(F_WRLCK);
  while (::fcntl(handle, F_OFD_SETLK, &wanted) != 0) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      taken.Error = std::string("the job's lock cannot be taken: ") + std::strerror(errno);
      return taken;
    }
    struct flock held = WholeFile(F_WRLCK);
    // The probe asks for a write lock because that conflicts with both kinds of hold, so l_type
    // tells a grader (F_RDLCK) from a run (F_WRLCK).
    if (::fcntl(handle, F_OFD_GETLK, &held) == 0 && held.l_type == F_RDLCK) {
      // Grading checks the record under a shared hold, briefly.
      wanted = WholeFile(F_WRLCK);
      if (::fcntl(handle, F_OFD_SETLKW, &wanted) == 0) break;
      continue;
    }
    // The holder left between the failed attempt and this query, so the lock is tried again rather
    // than reported busy.
    if (::fcntl(handle, F_OFD_GETLK, &held) == 0 && held.l_type == F_UNLCK) continue;
    taken.Busy = true;
    taken.Holder = HolderOf(handle);
    return taken;
  }
  const std::string holder = ThisHolder();
  // Written only under the exclusive lock, and emptied first, so that a shorter text leaves no
  // tail of the last holder's.
  if (::ftruncate(handle, 0) != 0 ||
      ::pwrite(handle, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
    taken.Error = std::string("the job's lock cannot be written: ") + std::strerror(errno);
    return taken;
  }
  taken.Lock = std::move(lock);
  return taken;
}

JobLockTaken TakeGradeLock(int directory) {
  JobLockTaken taken;
  const int handle = ::openat(directory, JobLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) {
    if (errno != ENOENT) {
      taken.Error = std::string("the job's lock cannot be opened: ") + std::strerror(errno);
    }
    return taken;
  }
  JobLock lock(handle);
  struct flock wanted = WholeFile(F_RDLCK);
  if (::fcntl(handle, F_OFD_SETLK, &wanted) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      taken.Busy = true;
      taken.Holder = HolderOf(handle);
    } else {
      taken.Error = std::string("the job's lock cannot be taken: ") + std::strerror(errno);
    }
    return taken;
  }
  taken.Lock = std::move(lock);
  return taken;
}

}  // namespace grader::tool
