// Files reached through directory handles, never by a whole path: a
// directory is opened one name at a time without following a link, and a
// file is written under a temporary name and renamed into place, so that a
// link or FIFO planted under its name is replaced, never followed, and no
// file is ever seen half-written under its name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

// A directory handle that closes itself.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  explicit DirectoryHandle(int handle) : handle_(handle) {}
  DirectoryHandle(DirectoryHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle();

  int Get() const { return handle_; }
  bool Open() const { return handle_ >= 0; }

 private:
  int handle_ = -1;
};

// Opens `base` (a path the organiser gave), then each of `names` in turn as a
// directory in the one before, creating those missing (mode 0755) when
// `create`. A name that is a link or no directory fails; `error` says why.
DirectoryHandle OpenDirectories(const std::filesystem::path& base,
                                const std::vector<std::string>& names, bool create,
                                std::string& error);

// The tool's temporary names: TemporaryPrefix and ten letters or digits.
constexpr std::string_view TemporaryPrefix = ".gradkit-";
std::string TemporaryName();

// Writes all of `bytes` to the open file `handle`, again after a signal.
bool WriteAll(int handle, std::string_view bytes);

// Writes `bytes` as `name` in `directory` with mode `mode`, through a new
// temporary file renamed onto `name` once it is whole.
bool WriteFileAt(int directory, std::string_view name, std::string_view bytes, unsigned mode,
                 std::string& error);

// The same, leaving each block of 4 KiB of zeros a hole: a sparse file stays
// sparse.
bool WriteSparseFileAt(int directory, std::string_view name, std::string_view bytes, unsigned mode,
                       std::string& error);

// The same for a file whose bytes are `pieces`, one after another.
bool WritePiecesAt(int directory, std::string_view name, const std::vector<std::string>& pieces,
                   unsigned mode, std::string& error);

// The bytes of the regular file `name` in `directory`, never following a link
// or blocking; nullopt when it cannot be read so, or is larger than `limit`.
std::optional<std::string> ReadFileAt(int directory, std::string_view name, std::size_t limit);

// The bytes of the open regular file `handle` as its size now gives them,
// its holes as zeros that are never read (SEEK_DATA and SEEK_HOLE); nullopt
// when it cannot be read or is larger than `limit`.
std::optional<std::string> ReadHoledFile(int handle, std::size_t limit);

// The names in `directory`, "." and ".." left out.
std::vector<std::string> NamesAt(int directory);

// Moves `name` from `from` into `to`, replacing what is there; across file
// systems a regular file is copied (its holes kept) and removed, a symbolic
// link made again and removed, anything else removed.
bool MoveAt(int from, std::string_view name, int to, std::string& error);

}  // namespace grader::tool
