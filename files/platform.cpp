#include "files/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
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
std::int64_t RealSeek(int handle, std::int64_t offset, int whence) {
  return ::lseek(handle, static_cast<off_t>(offset), whence);
}

constexpr SystemCalls Real{RealOpen, RealRead, RealWrite, RealClose, RealSeek};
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

// A directory's entries as they were listed, so that each directory is read
// once however many names are looked up in it: the names one after another,
// each behind a NUL, and for each name the hash of its upper-cased form and
// where it starts, in the order of the hashes.
struct Listing {
  dev_t Device;
  ino_t Inode;
  timespec Changed;  // the directory's modification time when it was listed
  std::string Names;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> Folded;
};
// One cache a thread: the tool resolves names on several at once.
thread_local std::vector<Listing> listings;
constexpr std::size_t ListingsKept = 8;

std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : name)
    hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211u;
  return hash;
}

// The listing of the directory `info` describes, read now unless it was read
// before and has not changed since; null when it cannot be read.
const Listing* ListingOf(const std::string& directory, const struct stat& info, int handle = -1) {
  for (auto it = listings.begin(); it != listings.end(); ++it) {
    if (it->Device != info.st_dev || it->Inode != info.st_ino) continue;
    if (it->Changed.tv_sec == info.st_mtim.tv_sec && it->Changed.tv_nsec == info.st_mtim.tv_nsec) {
      return &*it;
    }
    listings.erase(it);
    break;
  }
  DIR* open = nullptr;
  if (handle >= 0) {
    const int copy = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);  // closedir closes it
    open = copy < 0 ? nullptr : ::fdopendir(copy);
    if (open == nullptr && copy >= 0) ::close(copy);
    if (open != nullptr) ::rewinddir(open);
  } else {
    open = ::opendir(directory.empty() ? "." : directory.c_str());
  }
  if (open == nullptr) return nullptr;
  Listing listing{info.st_dev, info.st_ino, info.st_mtim, {}, {}};
  while (const dirent* entry = ::readdir(open)) {
    const std::string_view name(entry->d_name);
    if (listing.Names.size() > UINT32_MAX - name.size() - 1) break;  // no directory is that large
    listing.Folded.emplace_back(FoldedHash(name), static_cast<std::uint32_t>(listing.Names.size()));
    listing.Names.append(name);
    listing.Names.push_back('\0');
  }
  ::closedir(open);
  std::sort(listing.Folded.begin(), listing.Folded.end());
  if (listings.size() == ListingsKept) listings.erase(listings.begin());
  listings.push_back(std::move(listing));
  return &listings.back();
}

// The entry of `directory` equal to `name` when a-z are compared without
// case, the first in byte order of several.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name,
                                            int handle = -1) {
  struct stat info {};
  const int got = handle >= 0 ? ::fstat(handle, &info)
                              : ::stat(directory.empty() ? "." : directory.c_str(), &info);
  if (got != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  const Listing* listing = ListingOf(directory, info, handle);
  if (listing == nullptr) return std::nullopt;
  const std::uint64_t hash = FoldedHash(name);
  std::optional<std::string_view> best;
  for (auto it = std::lower_bound(listing->Folded.begin(), listing->Folded.end(),
                                  std::pair<std::uint64_t, std::uint32_t>(hash, 0));
       it != listing->Folded.end() && it->first == hash; ++it) {
    const std::string_view candidate(listing->Names.data() + it->second);
    if (EqualIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return std::string(*best);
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
    case EFBIG:  // past a file-size limit
      return StatusDiskFull;
    default:
      return OtherFailure(error);
  }
}

std::int16_t StatusFromErrno(int error, Step step) {
  const std::int16_t status = StatusFromErrno(error);
  // 2 to 5 belong to opening and creating, 101 to writing.
  const bool ofOpening = status >= StatusFileNotFound && status <= Refused;
  if (ofOpening && step != Step::Open) return OtherFailure(error);
  if (status == StatusDiskFull && step != Step::Write) return OtherFailure(error);
  return status;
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

std::string ResolveNameAt(int directory, std::string_view name) {
  const std::string entry(UpToNul(name));
  struct stat info {};
  if (entry.empty() || ::fstatat(directory, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return entry;
  }
  return FindIgnoringCase({}, entry, directory).value_or(entry);
}

namespace {

// The grade file's replacement while it is written: the temporary file that
// the handle writes, and the name it is put under when complete.
struct Replacement {
  int Handle;
  std::string Temporary;
  std::string Target;
};
std::vector<Replacement> replacements;

int OpenRepeated(const std::string& path, int flags, unsigned mode) {
  int handle = -1;
  do {
    handle = calls.Open(path.c_str(), flags, mode);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// The status of an open or create that the system refused with `error`.
std::int16_t OpenRefusal(int error, const std::string& path, bool inWorkingDirectory) {
  if (error == ENOENT) {
    return DirectoryExists(DirectoryPart(path)) ? StatusFileNotFound : StatusPathNotFound;
  }
  if (error == ELOOP && inWorkingDirectory) return Refused;  // a link left by the contestant
  return StatusFromErrno(error, Step::Open);
}

// The checks that every file the grader opens must pass, on its handle.
std::int16_t CheckOpened(int handle, bool inWorkingDirectory, Access access, struct stat& info) {
  if (::fstat(handle, &info) != 0) return StatusFromErrno(errno, Step::Open);
  if (!S_ISREG(info.st_mode)) return Refused;
  // A second name of the file could be anything, the expected answers included.
  if (inWorkingDirectory && info.st_nlink > 1) return Refused;
  // No write bit at all is read-only, also for a user whom the system would let write.
  if (access != Access::ReadOnly && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Refused;
  }
  return 0;
}

// Six letters or digits, from the system's random source where it gives them.
std::string RandomLetters() {
  static constexpr std::string_view Alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long counter = 0;
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(::getpid()) << 20) ^ (++counter * 2654435761u);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      mix ^= mix >> 29;
    }
  }
  std::string letters;
  for (const unsigned char byte : bytes) letters.push_back(Alphabet[byte % Alphabet.size()]);
  return letters;
}

// A new file beside `path`, made exclusively so that no entry that is already
// there, a link least of all, is ever written.
int CreateTemporary(const std::string& path, std::string& temporary) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  constexpr int Attempts = 100;
  int handle = -1;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    temporary = directory + ".grd-" + RandomLetters();
    handle = OpenRepeated(temporary,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (handle >= 0 || errno != EEXIST) break;
  }
  return handle;
}

// Create: every check on the name as for an open; then the new file is made
// under a temporary name and the old one removed. CloseFile puts the new one
// in its place.
OpenResult CreateReplacing(const std::string& path, bool inWorkingDirectory) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (inWorkingDirectory) flags |= O_NOFOLLOW;
  bool replacing = false;
  mode_t permissions = 0;
  const int existing = OpenRepeated(path, flags, 0);
  if (existing < 0) {
    const int error = errno;
    if (error != ENOENT) return {-1, OpenRefusal(error, path, inWorkingDirectory)};
  } else {
    struct stat info {};
    const std::int16_t status = CheckOpened(existing, inWorkingDirectory, Access::Create, info);
    calls.Close(existing);
    if (status != 0) return {-1, status};
    replacing = true;
    permissions = info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  }

  std::string temporary;
  int handle = CreateTemporary(path, temporary);
  if (handle < 0) return {-1, OpenRefusal(errno, path, inWorkingDirectory)};
  handle = AboveStandardHandles(handle);
  std::int16_t status = handle < 0 ? StatusFromErrno(errno, Step::Open) : 0;
  if (status == 0 && replacing && ::fchmod(handle, permissions) != 0) {
    status = StatusFromErrno(errno, Step::Open);
  }
  if (status == 0 && replacing && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    status = StatusFromErrno(errno, Step::Open);
  }
  if (status != 0) {
    if (handle >= 0) calls.Close(handle);
    ::unlink(temporary.c_str());
    return {-1, status};
  }
  ForgetListings();  // the directory holds other entries now
  replacements.push_back({handle, std::move(temporary), path});
  return {handle, 0};
}

// Forgets the replacement written through `handle`; false when there is none.
bool TakeReplacement(int handle, Replacement& taken) {
  for (auto it = replacements.begin(); it != replacements.end(); ++it) {
    if (it->Handle == handle) {
      taken = std::move(*it);
      replacements.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

OpenResult OpenFile(std::string_view builtName, Access access) {
  builtName = UpToNul(builtName);
  const bool inWorkingDirectory = builtName.find('\\') == std::string_view::npos;
  const std::string path = ResolveName(builtName);
  if (access == Access::Create) return CreateReplacing(path, inWorkingDirectory);

  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (inWorkingDirectory) flags |= O_NOFOLLOW;
  flags |= access == Access::ReadOnly ? O_RDONLY : O_RDWR;
  int handle = OpenRepeated(path, flags, 0);
  if (handle < 0) return {-1, OpenRefusal(errno, path, inWorkingDirectory)};
  handle = AboveStandardHandles(handle);
  if (handle < 0) return {-1, StatusFromErrno(errno, Step::Open)};

  struct stat info {};
  const std::int16_t status = CheckOpened(handle, inWorkingDirectory, access, info);
  if (status != 0) return Refusal(handle, status);
  // The open's own flags, O_NONBLOCK dropped, are the file's status flags.
  ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  return {handle, 0};
}

ReadResult ReadBytes(int handle, void* buffer, std::size_t count) {
  long got = 0;
  do {
    got = calls.Read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, StatusFromErrno(errno, Step::Read)};
  return {static_cast<std::size_t>(got), 0};
}

std::int64_t SkipHole(int handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return -1;
  const auto from = static_cast<std::int64_t>(offset);
  const std::int64_t data = calls.Seek(handle, from, SEEK_DATA);
  if (data >= 0 || errno != ENXIO) return data;
  const std::int64_t end = calls.Seek(handle, 0, SEEK_END);  // no data behind: the rest is a hole
  if (end >= from) return end;
  if (end >= 0) calls.Seek(handle, from, SEEK_SET);  // cut shorter meanwhile: read as it is
  return -1;
}

std::int16_t WriteBytes(int handle, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const long written = calls.Write(handle, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno, Step::Write);
    }
    if (written == 0) return StatusDiskFull;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

std::int16_t CloseFile(int handle) {
  Replacement replacement;
  const bool replacing = TakeReplacement(handle, replacement);
  // Not repeated when interrupted: the handle is gone either way.
  std::int16_t status = 0;
  if (calls.Close(handle) != 0 && errno != EINTR) status = StatusFromErrno(errno, Step::Write);
  if (!replacing) return status;
  if (status == 0 && ::rename(replacement.Temporary.c_str(), replacement.Target.c_str()) != 0) {
    status = StatusFromErrno(errno, Step::Open);
  }
  if (status != 0) ::unlink(replacement.Temporary.c_str());
  ForgetListings();
  return status;
}

void ForgetListings() {
  listings.clear();
}

void DiscardFile(int handle) {
  Replacement replacement;
  const bool replacing = TakeReplacement(handle, replacement);
  calls.Close(handle);
  if (replacing) {
    ::unlink(replacement.Temporary.c_str());
    ForgetListings();
  }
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
    const std::string directory =
        end > start ? std::string(entries.substr(start, end - start)) : std::string(".");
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

void IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace grader::platform
