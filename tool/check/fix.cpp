#include "tool/check/fix.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <vector>

#include "grading/contest_file.h"
#include "grading/test_preparation.h"
#include "tool/contest/grader_step.h"
#include "tool/data/files.h"
#include "tool/data/lines.h"
#include "tool/system/directory_files.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  const auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

// Says why `outDir` cannot take the copy, or makes its parent directory.
bool CheckOutDir(const fs::path& data, const fs::path& outDir, std::string& error) {
  std::error_code code;
  const fs::path out = fs::weakly_canonical(fs::absolute(outDir, code), code);
  if (code || IsWithin(out, data)) {
    error =
        fmt::format("{} lies inside the data directory, which is never written", outDir.string());
    return false;
  }
  if (fs::exists(fs::symlink_status(outDir, code))) {
    if (fs::is_symlink(fs::symlink_status(outDir, code)) || !fs::is_directory(outDir, code) ||
        !fs::is_empty(outDir, code) || code) {
      error = fmt::format("{} exists and is not an empty directory", outDir.string());
      return false;
    }
    return true;
  }
  fs::create_directories(out.parent_path(), code);
  if (code) {
    error = fmt::format("cannot create {}: {}", out.parent_path().string(), code.message());
    return false;
  }
  return true;
}

// A fresh directory beside `out`, where the copy is made.
bool MakeTemporaryDir(const fs::path& out, fs::path& made, std::string& error) {
  std::error_code code;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(out, code), code);
  std::string pattern =
      (absolute.parent_path() / fmt::format(".{}.partial-XXXXXX", absolute.filename().string()))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error =
        fmt::format("cannot create a directory beside {}: {}", out.string(), std::strerror(errno));
    return false;
  }
  made = pattern;
  return true;
}

// Copies the regular file `from` to the new file `to` with its permission
// bits, piece by piece and with its holes; with `withCrLf` every line of its
// data ends with CR LF.
bool CopyFile(const fs::path& from, const fs::path& to, bool withCrLf, mode_t mode) {
  const int handle = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (handle < 0) return false;
  const auto skip = [handle](std::uint64_t length) {
    return ::lseek(handle, static_cast<off_t>(length), SEEK_CUR) >= 0;
  };
  bool written = true;
  CrLfWriter writer([handle](std::string_view bytes) { return WriteAll(handle, bytes); }, skip);
  const bool read = ReadFilePieces(
      from.string(),
      [&](std::string_view bytes) {
        if (withCrLf) {
          writer.Add(bytes);
        } else {
          written = WriteAll(handle, bytes);
        }
        return written;
      },
      [&](std::uint64_t length) {
        if (withCrLf) {
          writer.AddHole(length);
        } else {
          written = skip(length);
        }
        return written;
      });
  if (withCrLf) written = writer.Finish() && written;
  const off_t end = ::lseek(handle, 0, SEEK_CUR);  // a hole at the end needs the size set
  written = written && read && end >= 0 && ::ftruncate(handle, end) == 0 &&
            ::fchmod(handle, mode & 07777) == 0;
  return ::close(handle) == 0 && written;
}

// The names, relative to the data directory, of the test files of every task
// of the contest file in `copyDir`, as the grader finds them in `dataDir`.
std::set<std::string> TestFiles(const fs::path& dataDir, const fs::path& copyDir) {
  std::set<std::string> names;
  const ContestRead contest = ReadContestData(copyDir);
  for (const ContestEntry& entry : contest.Entries) {
    const int tests = std::clamp<int>(entry.TestCount, 0, static_cast<int>(MaxTests));
    for (int t = 1; t <= tests; ++t) {
      for (const std::string_view kind : {".be", ".ki"}) {
        std::string built(entry.Name.View());
        built += kind;
        built += TestIdChars[static_cast<std::size_t>(t - 1)];
        const DataFile file = LocateDataFile(dataDir, built);
        if (file.Found) names.insert(file.Name);
      }
    }
  }
  return names;
}

std::string_view KindOfSpecial(const struct stat& status) {
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISCHR(status.st_mode)) return "a character device";
  if (S_ISBLK(status.st_mode)) return "a block device";
  return "not a regular file";
}

// The copy of the tree below the data directory, one directory at a time.
struct TreeCopy {
  fs::path Data;  // the data directory, canonical
  fs::path Copy;  // where the copy is made
  std::set<std::string> Fixed;
  std::string Skipped;  // the contest file, written already
  CheckReport& Report;
  std::string Error;

  void Note(Severity level, const std::string& name, std::string message) {
    tool::Report(Report, level, CheckCode::NotCopied, name, std::nullopt, 0, std::move(message));
  }

  bool Directory(const fs::path& relative) {
    std::error_code code;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(Data / relative, code), end; !code && it != end;
         it.increment(code)) {
      names.push_back(relative / it->path().filename());
    }
    if (code) {
      Note(Severity::Warning, relative.string(),
           fmt::format("a directory that cannot be read ({}): copied empty", code.message()));
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
      if (!Entry(name)) return false;
    }
    return true;
  }

  bool Entry(const fs::path& relative) {
    const std::string name = relative.string();
    if (name == Skipped) return true;
    const fs::path from = Data / relative;
    const fs::path to = Copy / relative;
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) {
      Note(Severity::Warning, name, "vanished while it was copied: left out");
      return true;
    }
    if (S_ISDIR(status.st_mode)) {
      if (::mkdir(to.c_str(), 0700) != 0) return Fail(to);
      if (!Directory(relative)) return false;
      return ::chmod(to.c_str(), status.st_mode & 07777) == 0 || Fail(to);
    }
    if (S_ISREG(status.st_mode)) {
      return CopyFile(from, to, Fixed.count(name) != 0, status.st_mode) || Fail(to);
    }
    if (S_ISLNK(status.st_mode)) return Link(relative, from, to);
    Note(Severity::Warning, name, fmt::format("{}: left out of the copy", KindOfSpecial(status)));
    return true;
  }

  // A symbolic link of the data directory: a test file behind it becomes a
  // file of its own, a link within the data directory a link within the
  // copy, any other link one to the same place; a link that leads nowhere
  // is left out.
  bool Link(const fs::path& relative, const fs::path& from, const fs::path& to) {
    const std::string name = relative.string();
    std::error_code code;
    const fs::path target = fs::canonical(from, code);
    struct stat status {};
    if (code || ::stat(target.c_str(), &status) != 0) {
      Note(Severity::Warning, name, "a symbolic link that leads nowhere: left out of the copy");
      return true;
    }
    if (Fixed.count(name) != 0 && S_ISREG(status.st_mode)) {
      Note(Severity::Note, name,
           "a symbolic link to a test file: written as a file of its own with CR LF line ends");
      return CopyFile(target, to, true, status.st_mode) || Fail(to);
    }
    fs::path linkTo = target;
    std::string said = fmt::format("a symbolic link to {}: made a link to the same place",
                                   Printable(target.string()));
    if (IsWithin(target, Data)) {
      linkTo = target.lexically_relative(from.parent_path().lexically_normal());
      said = fmt::format(
          "a symbolic link within the data directory: made a link to {} within the copy",
          Printable(linkTo.string()));
    }
    if (::symlink(linkTo.c_str(), to.c_str()) != 0) return Fail(to);
    Note(Severity::Note, name, said);
    return true;
  }

  bool Fail(const fs::path& path) {
    Error = fmt::format("cannot write {}: {}", path.string(), std::strerror(errno));
    return false;
  }
};

}  // namespace

bool WriteFixedCopy(const fs::path& dataDir, const fs::path& outDir, CheckReport& report,
                    std::string& error) {
  std::error_code code;
  const fs::path data = fs::canonical(dataDir, code);
  if (code) {
    error = fmt::format("cannot read {}: {}", dataDir.string(), code.message());
    return false;
  }
  fs::path made;
  if (!CheckOutDir(data, outDir, error) || !MakeTemporaryDir(outDir, made, error)) return false;

  TreeCopy copy{data, made, {}, {}, report, {}};
  const DataFile contest = LocateDataFile(data, ContestFileName);
  bool whole = true;
  if (contest.Found) {
    struct stat status {};
    whole = ::stat(contest.Path.c_str(), &status) == 0 &&
            CopyFile(contest.Path, made / contest.Name, true, status.st_mode);
    if (!whole) copy.Fail(made / contest.Name);
    copy.Skipped = contest.Name;
    copy.Fixed = TestFiles(data, made);
  }
  whole = whole && copy.Directory({});
  struct stat status {};
  whole = whole && ::stat(data.c_str(), &status) == 0 &&
          ::chmod(made.c_str(), status.st_mode & 07777) == 0;
  // An empty directory there is replaced; anything else makes the rename fail.
  if (whole && ::rename(made.c_str(), fs::absolute(outDir).c_str()) != 0) {
    copy.Fail(outDir);
    whole = false;
  }
  if (!whole) {
    fs::remove_all(made, code);
    error = copy.Error.empty() ? fmt::format("cannot write {}", outDir.string()) : copy.Error;
    return false;
  }
  return true;
}

}  // namespace grader::tool
