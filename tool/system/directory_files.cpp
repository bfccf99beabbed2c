/*
 * Opens, reads, writes, lists and moves files by name relative to an open directory descriptor,
 * which stays with its directory even if the path to it is changed meanwhile. OpenDirectories
 * walks down to such a descriptor and DirectoryHandle closes it. The three writers differ only in
 * how they fill the file: WriteThroughTemporary makes it under a temporary name and renames it
 * into place. MoveAt falls back on the reader and the sparse writer when a rename cannot cross
 * file systems.
 */
#include "tool/system/directory_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <random>

namespace grader::tool {
namespace {

// Reads errno, so it must be called before another call can change it.
std::string Reason(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// A write may take only part of the bytes, so the view is cut by what was put until nothing is
// left. On failure errno still tells the caller why.
bool WriteAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(handle, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::string TemporaryName() {
  // One generator a thread, seeded once: a fresh seed for every file would
  // cost more than the file.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(TemporaryPrefix);
  // The name is only likely to be new: WriteThroughTemporary opens it with O_EXCL and draws
  // another when it is taken.
  for (int i = 0; i < 10; ++i) name += Letters[random() % Letters.size()];
  return name;
}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = other.handle_;
    // The other handle must forget the descriptor, or its destructor would close it under this
    // one.
    other.handle_ = -1;
  }
  return *this;
}

DirectoryHandle::~DirectoryHandle() {
  if (handle_ >= 0) ::close(handle_);
}

DirectoryHandle OpenDirectories(const std::filesystem::path& base,
                                const std::vector<std::string>& names, bool create,
                                std::string& error) {
  if (create) {
    std::error_code made;
    // An error here is not looked at, because the open below fails and reports it if the base is
    // not there.
    std::filesystem::create_directories(base, made);
  }
  DirectoryHandle current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.Open()) {
    error = Reason(base.string());
    return {};
  }
  for (const std::string& name : names) {
    // A directory that already exists is as good as a new one, also when another process made it
    // just now.
    if (create && ::mkdirat(current.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      error = Reason(name);
      return {};
    }
    // A link in the place of a directory is refused at each name below the base; links in the base
    // path itself are followed.
    DirectoryHandle next(
        ::openat(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Open()) {
      error = Reason(name);
      return {};
    }
    // The assignment closes the parent, so no more than two descriptors are open at a time.
    current = std::move(next);
  }
  return current;
}

namespace {

// Readers of the target name see the old file or the whole new one, never a part, since the rename
// replaces it in one step. The temporary file is in the same directory, so that rename stays
// within one file system. On failure the temporary file is removed and the old target left as it
// was.
bool WriteThroughTemporary(int directory, std::string_view name, unsigned mode, std::string& error,
                           const std::function<bool(int)>& write) {
  std::string temporary;
  int handle = -1;
  for (int attempt = 0; attempt < 100 && handle < 0; ++attempt) {
    temporary = TemporaryName();
    handle = ::openat(directory, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try; any other error would come again.
    if (handle < 0 && errno != EEXIST) break;
  }
  if (handle < 0) {
    error = Reason("temporary file");
    return false;
  }
  // The mode is set on the open file because the umask would cut bits from a mode given at
  // creation, and because the file stays private until it is filled.
  const bool written = write(handle) && ::fchmod(handle, mode) == 0;
  // Closing may change errno, so the reason for a failed write is kept for the message.
  const int saved = errno;
  const bool closed = ::close(handle) == 0;
  const std::string target(name);
  if (!written || !closed ||
      ::renameat(directory, temporary.c_str(), directory, target.c_str()) != 0) {
    if (!written) errno = saved;
    error = Reason(target);
    ::unlinkat(directory, temporary.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAt(int directory, std::string_view name, std::string_view bytes, unsigned mode,
                 std::string& error) {
  return WriteThroughTemporary(directory, name, mode, error,
                               [&](int handle) { return WriteAll(handle, bytes); });
}

bool WriteSparseFileAt(int directory, std::string_view name, std::string_view bytes, unsigned mode,
                       std::string& error) {
  constexpr std::size_t Block = 4096;
  return WriteThroughTemporary(directory, name, mode, error, [&](int handle) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::string_view block = bytes.substr(at, Block);
      // A block of zeros is not written. For 10000 bytes the blocks start at 0, 4096 and 8192, the
      // last of 1808 bytes; if the middle one is zeros, the next seek jumps from 4096 to 8192 and
      // the gap reads as zeros.
      if (block.find_first_not_of('\0') == std::string_view::npos) {
        at += block.size();  // left a hole
        continue;
      }
      if (::lseek(handle, static_cast<off_t>(at), SEEK_SET) < 0 || !WriteAll(handle, block)) {
        return false;
      }
      at += block.size();
    }
    // Seeking alone does not lengthen a file, so one that ends in zeros gets its full size here.
    return ::ftruncate(handle, static_cast<off_t>(bytes.size())) == 0;
  });
}

bool WritePiecesAt(int directory, std::string_view name, const std::vector<std::string>& pieces,
                   unsigned mode, std::string& error) {
  return WriteThroughTemporary(directory, name, mode, error, [&](int handle) {
    // The pieces follow one another at the handle's offset, and the first that fails ends the
    // writing.
    return std::all_of(pieces.begin(), pieces.end(),
                       [&](const std::string& piece) { return WriteAll(handle, piece); });
  });
}

// Gives nothing for a link, for what is not a regular file, for one over the limit and on a read
// error; an empty file gives an empty string. O_NONBLOCK keeps the open from waiting on a FIFO
// that has no writer.
std::optional<std::string> ReadFileAt(int directory, std::string_view name, std::size_t limit) {
  const std::string file(name);
  const int handle =
      ::openat(directory, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> bytes;
  if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) <= limit) {
    std::string read;
    std::array<char, 1 << 16> buffer;  // only what a read gives is used: no zeros first
    for (;;) {
      const ssize_t got = ::read(handle, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        bytes = std::move(read);
        break;
      }
      read.append(buffer.data(), static_cast<std::size_t>(got));
      // Checked again because the file may have grown since its size was taken.
      if (read.size() > limit) break;
    }
  }
  ::close(handle);
  return bytes;
}

// Reads only the parts that hold data into a string already full of zeros. In a file of 12288
// bytes with data from 4096 to 8191, the first round reads those 4096 bytes and the second finds
// no more data. The seeks move the handle's offset, though the reads do not depend on it.
std::optional<std::string> ReadHoledFile(int handle, std::size_t limit) {
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > limit) {
    return std::nullopt;
  }
  const auto size = static_cast<off_t>(status.st_size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(handle, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole to the end
    off_t hole = data < 0 ? size : ::lseek(handle, data, SEEK_HOLE);
    if (data < 0) data = at;  // no holes told here: read it all
    // A file that grew meanwhile may tell a hole past the string's end, and reading that far would
    // overrun it.
    if (hole < 0 || hole > size) hole = size;
    while (data < hole) {
      const ssize_t got =
          ::pread(handle, bytes.data() + data, static_cast<std::size_t>(hole - data), data);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) {
        bytes.resize(static_cast<std::size_t>(data));  // it was cut meanwhile
        return bytes;
      }
      data += got;
    }
    at = hole;
  }
  return bytes;
}

std::vector<std::string> NamesAt(int directory) {
  std::vector<std::string> names;
  // The directory is opened anew because closedir closes the descriptor it was given, and the
  // caller's must stay open with its own offset.
  const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool MoveAt(int from, std::string_view name, int to, std::string& error) {
  const std::string file(name);
  if (::renameat(from, file.c_str(), to, file.c_str()) == 0) return true;
  // EXDEV means that the two directories are on different file systems, where the entry must be
  // copied and then removed.
  if (errno != EXDEV) {
    error = Reason(file);
    return false;
  }
  struct stat status {};
  if (::fstatat(from, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
    const auto bytes = ReadFileAt(from, file, static_cast<std::size_t>(status.st_size));
    // The size just seen is the limit, so a file that grew since then is not copied. Writing
    // through a temporary file lets the copy appear under its name only when whole.
    if (!bytes || !WriteSparseFileAt(to, file, *bytes, status.st_mode & 07777, error)) {
      if (error.empty()) error = file + ": cannot be copied";
      return false;
    }
  } else if (S_ISLNK(status.st_mode)) {
    // A link is made again as it was, never followed.
    std::array<char, PATH_MAX> target{};
    const ssize_t size = ::readlinkat(from, file.c_str(), target.data(), target.size() - 1);
    ::unlinkat(to, file.c_str(), 0);
    // The size is tested first, so a failed read never becomes a string length.
    if (size < 0 || ::symlinkat(std::string(target.data(), static_cast<std::size_t>(size)).c_str(),
                                to, file.c_str()) != 0) {
      error = Reason(file);
      return false;
    }
  }
  if (::unlinkat(from, file.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    error = Reason(file);
    return false;
  }
  return true;
}

}  // namespace grader::tool
