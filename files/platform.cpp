#include "files/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "files/status.h"

namespace grader::platform {
namespace {

int RealOpen(const char* path, int flags, unsigned mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}
long RealRead(int handle, void* buffer, unsigned long count) {
  return ::read(handle, buffer, count);
}
long RealWrite(int handle, const void* buffer, unsigned long count) {
  return ::write(handle, buffer, count);
}
int RealClose(int handle) {
  return ::close(handle);
}

constexpr SystemCalls Real{RealOpen, RealRead, RealWrite, RealClose};
SystemCalls calls = Real;

// Errors of our own rules and of the system that mean "access denied".
constexpr std::int16_t Refused = StatusAccessDenied;

std::string RecordedPath;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !(IsAsciiLetter(a[i]) && FoldCase(a[i]) == FoldCase(b[i]))) return false;
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A NUL ends a name, as it does for the system.
std::string_view UpToNul(std::string_view builtName) {
  return builtName.substr(0, builtName.find('\0'));
}

// "\" runs become one "/".
std::string SystemPath(std::string_view builtName) {
  std::string path;
  path.reserve(builtName.size());
  for (char c : UpToNul(builtName)) {
    if (c == '\\') {
      if (path.empty() || path.back() != '/') path.push_back('/');
    } else {
      path.push_back(c);
    }
  }
  return path;
}

// The entry of `directory` equal to `name` when a-z are compared without
// case, the first in byte order of several.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view candidate(entry->d_name);
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(listing);
  return best;
}

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Hands out no handle below 3, so that no file of the grader can take the
// place of standard input, output or error.
int AboveStandardHandles(int handle) {
  if (handle > 2) return handle;
  const int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  calls.Close(handle);
  errno = error;
  return moved;
}

OpenResult Refusal(int handle, std::int16_t status) {
  if (handle >= 0) calls.Close(handle);
  return {-1, status};
}

// Failures with no status of their own: 150 plus the error number while that
// stays a valid exit code, so that an operator can still tell them apart.
std::int16_t OtherFailure(int error) {
  return static_cast<std::int16_t>(error > 0 && error <= 105 ? 150 + error : 255);
}

}  // namespace

SystemCalls& Calls() {
  return calls;
}
const SystemCalls& RealCalls() {
  return Real;
}

std::int16_t StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return StatusFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return StatusPathNotFound;
    case EMFILE:
    case ENFILE:
      return StatusTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENXIO:  // a FIFO without reader, a socket or a device: not a regular file
      return Refused;
    case ENOSPC:
    case EDQUOT:
      return StatusDiskFull;
    default:
      return OtherFailure(error);
  }
}

std::string ResolveName(std::string_view builtName) {
  const std::string path = SystemPath(builtName);
  if (path.empty() || EntryExists(path)) return path;

  std::string resolved = path.front() == '/' ? "/" : "";
  std::size_t start = resolved.size();
  bool looking = true;  // stops at the first component with no match
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + start, end - start);
    std::string candidate = resolved + std::string(component);
    if (looking && !component.empty() && !EntryExists(candidate)) {
      if (const auto match = FindIgnoringCase(resolved, component)) {
        candidate = resolved + *match;
      } else {
        looking = false;
      }
    }
    resolved = std::move(candidate);
    if (end == path.size()) break;
    resolved.push_back('/');
    start = end + 1;
  }
  return resolved;
}

OpenResult OpenFile(std::string_view builtName, Access access) {
  builtName = UpToNul(builtName);
  const bool inWorkingDirectory = builtName.find('\\') == std::string_view::npos;
  const std::string path = ResolveName(builtName);

  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (inWorkingDirectory) flags |= O_NOFOLLOW;
  switch (access) {
    case Access::ReadOnly:
      flags |= O_RDONLY;
      break;
    case Access::ReadWrite:
      flags |= O_RDWR;
      break;
    case Access::Create:
      flags |= O_WRONLY | O_CREAT;  // emptied only once it is known to be ours to write
      break;
  }

  int handle = -1;
  do {
    handle = calls.Open(path.c_str(), flags, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return {-1, DirectoryExists(DirectoryPart(path)) ? StatusFileNotFound : StatusPathNotFound};
    }
    if (error == ELOOP && inWorkingDirectory)
      return {-1, Refused};  // a link left by the contestant
    // A full disk is 101 only for a write; an open that meets it is another failure.
    if (error == ENOSPC || error == EDQUOT) return {-1, OtherFailure(error)};
    return {-1, StatusFromErrno(error)};
  }
  handle = AboveStandardHandles(handle);
  if (handle < 0) return {-1, StatusFromErrno(errno)};

  struct stat info {};
  if (::fstat(handle, &info) != 0) return Refusal(handle, StatusFromErrno(errno));
  if (!S_ISREG(info.st_mode)) return Refusal(handle, Refused);
  // A second name of the file could be anything, the expected answers included.
  if (inWorkingDirectory && info.st_nlink > 1) return Refusal(handle, Refused);
  // No write bit at all is read-only, also for a user whom the system would let write.
  if (access != Access::ReadOnly && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Refusal(handle, Refused);
  }
  if (access == Access::Create && ::ftruncate(handle, 0) != 0) {
    return Refusal(handle, StatusFromErrno(errno));
  }
  const int fileFlags = ::fcntl(handle, F_GETFL);
  if (fileFlags >= 0) ::fcntl(handle, F_SETFL, fileFlags & ~O_NONBLOCK);
  return {handle, 0};
}

ReadResult ReadBytes(int handle, void* buffer, std::size_t count) {
  long got = 0;
  do {
    got = calls.Read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, StatusFromErrno(errno)};
  return {static_cast<std::size_t>(got), 0};
}

std::int16_t WriteBytes(int handle, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const long written = calls.Write(handle, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (written == 0) return StatusDiskFull;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::int16_t CloseFile(int handle) {
  // Not repeated when interrupted: the handle is gone either way.
  if (calls.Close(handle) != 0 && errno != EINTR) return StatusFromErrno(errno);
  return 0;
}

namespace {

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return WorkingDirectory() + "/" + path;
}

// The first match on PATH, searched as a shell does; an empty entry is the
// working directory.
std::string SearchPath(const std::string& name) {
  const char* search = ::getenv("PATH");
  if (search == nullptr) return {};
  const std::string_view entries(search);
  std::size_t start = 0;
  while (start <= entries.size()) {
    std::size_t end = entries.find(':', start);
    if (end == std::string_view::npos) end = entries.size();
    std::string directory(entries.substr(start, end - start));
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + name;
    if (IsExecutableFile(candidate)) return Absolute(candidate);
    start = end + 1;
  }
  return {};
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

void RecordStartPath(const char* argumentZero) {
  const std::string name = argumentZero == nullptr ? "" : argumentZero;
  RecordedPath.clear();
  if (name.find('/') != std::string::npos) {
    RecordedPath = Absolute(name);
    return;
  }
  if (!name.empty()) RecordedPath = SearchPath(name);
  if (RecordedPath.empty()) RecordedPath = ExecutablePath();
}

std::string OwnPath() {
  std::string path = RecordedPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void IgnoreBrokenPipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace grader::platform
