/*
 * Reads one file of a contestant into memory, working from an open directory handle. The name is
 * resolved and opened relative to that handle, and type and size are checked on the opened file
 * itself, so what was checked is what gets read. A caller with several files to read can open the
 * directory once and pass its handle each time.
 */
#include "tool/contest/contestant_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "files/platform.h"

namespace grader::tool {

int OpenContestantDirectory(const Contestant& contestant, std::string& problem) {
  const int handle =
      ::open(contestant.Directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) {
    problem = fmt::format("the contestant's directory cannot be opened: {}", std::strerror(errno));
  }
  return handle;
}

// A handle passed in stays open and remains the caller's; one opened here is closed here. Found
// false with an empty Problem means there is no such file, and with a Problem that the directory
// could not be opened.
ContestantFile ReadContestantFile(const Contestant& contestant, std::string_view name,
                                  std::size_t limit, int directory) {
  ContestantFile file;
  const int own = directory < 0 ? OpenContestantDirectory(contestant, file.Problem) : -1;
  const int in = directory < 0 ? own : directory;
  if (in < 0) return file;
  file.Name = platform::ResolveNameAt(in, name);
  // Not following a link, and never waiting on a FIFO.
  const int handle =
      ::openat(in, file.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Saved at once, since the close below may overwrite errno.
  const int openError = errno;
  if (own >= 0) ::close(own);
  if (handle < 0) {
    if (openError == ENOENT) return file;
    file.Found = true;
    // ELOOP is how O_NOFOLLOW reports a link as the last part of the name.
    file.Problem = openError == ELOOP ? std::string("a symbolic link") : std::strerror(openError);
    return file;
  }
  file.Found = true;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    file.Problem = "not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    file.Problem = fmt::format("larger than {} bytes", limit);
  } else {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t got = ::read(handle, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        file.Problem = "cannot be read whole";
        break;
      }
      if (got == 0) break;
      file.Bytes.append(buffer.data(), static_cast<std::size_t>(got));
      // The file may grow after its size was taken, so the limit is tested again. With a limit of
      // 10000 and full reads, the third brings 12288 bytes and stops the loop.
      if (file.Bytes.size() > limit) {
        file.Problem = fmt::format("larger than {} bytes", limit);
        break;
      }
    }
  }
  ::close(handle);
  // A part of a file is not handed out as if it were the whole.
  if (!file.Problem.empty()) file.Bytes.clear();
  return file;
}

}  // namespace grader::tool
