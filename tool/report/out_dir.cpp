/*
 * Walks down from OUT by directory handles and does the reading, writing, listing and removing
 * relative to them. Publishing holds the ending signals, fills a directory under a temporary name
 * and then moves it into place by an exchange or by renames; each way out releases the signals
 * again. The temporary prefix ties the parts together: clean-up removes what carries it, and the
 * look at the run records skips it. Marking a report stale and clearing leftovers are best effort
 * and tell the caller of no failure.
 */
#include "tool/report/out_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tool/system/parallel.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;

namespace {

// The form of the tool's temporary names in earlier versions.
constexpr std::string_view OldTemporaryPrefix = ".tmp-";
constexpr std::string_view ReportName = "report";
constexpr std::string_view PreviousName = "previous";
// Also the mark by which MarkReportStale knows a page that has its banner already, so no other
// part of a page may contain this text.
constexpr std::string_view Banner = "<p class=\"stale\" role=\"alert\"><strong>";

// The system's own text for ELOOP speaks of too many levels of links, which would mislead where a
// single link is refused.
std::string Reason(int error) {
  if (error == ELOOP) return "a symbolic link, refused";
  return std::strerror(error);
}

// A stop of the tool brought about at a named point, for the tests of what
// a stop leaves behind; only in builds with the tests.
void TestStopAt([[maybe_unused]] std::string_view point) {
#ifdef GRADKIT_TEST_SEAMS
  const char* at = std::getenv("GRADKIT_TEST_STOP_AT");
  if (at == nullptr || point != at) return;
  const char* signal = std::getenv("GRADKIT_TEST_STOP_SIGNAL");
  ::raise(signal != nullptr ? std::atoi(signal) : SIGTERM);
#endif
}

bool ExchangeRefusedForTest() {
#ifdef GRADKIT_TEST_SEAMS
  return std::getenv("GRADKIT_TEST_NO_EXCHANGE") != nullptr;
#else
  return false;
#endif
}

// Opens the directory `name` in `parent` without following a link.
int OpenChild(int parent, const std::string& name, bool create, int& error) {
  // The first attempt may find the name missing and make it; the second then opens it. EEXIST from
  // mkdirat is no failure: somebody else made the name in between, and the second open still
  // checks that it is a directory and not a link.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int handle =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle >= 0) return handle;
    error = errno;
    if (error == ENOTDIR) {
      // With O_DIRECTORY and O_NOFOLLOW together a link can fail with ENOTDIR, just as a plain
      // file does. A look at the name itself tells them apart, so that Reason can name the link.
      struct stat info {};
      if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        error = ELOOP;
      }
    }
    if (error != ENOENT || !create) return -1;
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  return -1;
}

// Removes `name` from `parent`, a directory with all it holds; links are
// removed, never followed.
void RemoveTreeAt(int parent, const std::string& name) {
  // Files and links go in this one step; on a directory unlinkat without AT_REMOVEDIR fails, and
  // the code below empties it first. A name already gone counts as removed.
  if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
  const int handle =
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return;
  // From here the stream owns the handle and closedir closes it; only when fdopendir fails is it
  // closed by hand.
  DIR* entries = ::fdopendir(handle);
  if (entries == nullptr) {
    ::close(handle);
    return;
  }
  // All names are read before the first removal, since changing a directory while readdir goes
  // through it leaves open which entries still turn up. The stream stays open until the end
  // because the recursion works relative to its handle.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view entryName(entry->d_name);
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  for (const std::string& inner : names) RemoveTreeAt(handle, inner);
  ::closedir(entries);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Sorted because a directory lists its entries in no set order, and the lists of RunRecordsState
// are meant to be compared.
std::vector<std::string> Names(int directory) {
  std::vector<std::string> names = NamesAt(directory);
  std::sort(names.begin(), names.end());
  return names;
}

bool Temporary(const std::string& name) {
  return name.rfind(TemporaryPrefix, 0) == 0 || name.rfind(OldTemporaryPrefix, 0) == 0;
}

void RemoveTemporaries(int directory) {
  for (const std::string& name : Names(directory)) {
    if (Temporary(name)) RemoveTreeAt(directory, name);
  }
}

// True for a link too, even one that leads nowhere. On false `info` is not filled and errno holds
// the reason, which need not be a missing name; ReadOutFile relies on that.
bool Exists(int parent, std::string_view name, struct stat& info) {
  return ::fstatat(parent, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Swaps two existing names in one atomic step, so neither is absent at any moment. It fails when
// one is missing or when the file system has no such exchange; PublishReport then falls back to
// renames.
bool Exchange(int directory, const std::string& a, std::string_view b) {
  if (ExchangeRefusedForTest()) {
    errno = EINVAL;
    return false;
  }
  return ::renameat2(directory, a.c_str(), directory, std::string(b).c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

bool OpenOutDirectory(const fs::path& out, const std::vector<std::string>& parts, bool create,
                      DirectoryHandle& handle, std::string& error, bool* missing) {
  if (missing != nullptr) *missing = false;
  std::error_code code;
  // The result is not looked at: if OUT could not be made, the open below fails and gives the
  // reason.
  if (create) fs::create_directories(out, code);
  DirectoryHandle current(::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.Open()) {
    // Kept at once, since the calls that build the message may change errno.
    const int reason = errno;
    if (missing != nullptr) *missing = reason == ENOENT;
    error = fmt::format("{}: {}", ShownText(out.string()), std::strerror(reason));
    return false;
  }
  fs::path shown = out;
  for (const std::string& part : parts) {
    shown /= part;
    int reason = 0;
    DirectoryHandle next(OpenChild(current.Get(), part, create, reason));
    if (!next.Open()) {
      // Set for ENOENT alone. A link, a plain file or a lack of permission leaves it false, so a
      // caller can tell "not there" from "there but refused".
      if (missing != nullptr) *missing = reason == ENOENT;
      error = fmt::format("{}: {}", ShownText(shown.string()), Reason(reason));
      return false;
    }
    current = std::move(next);
  }
  // The caller's handle changes only here, once every part has been opened; after a failure it is
  // as it was passed in.
  handle = std::move(current);
  return true;
}

std::optional<std::string> ReadOutFile(int directory, const std::string& name, std::size_t limit,
                                       std::string& error) {
  struct stat info {};
  if (!Exists(directory, name, info)) {
    if (errno != ENOENT) error = std::strerror(errno);  // a name too long, say
    return std::nullopt;
  }
  auto bytes = ReadFileAt(directory, name, limit);
  if (!bytes) {
    // The read gives no reason of its own, so it is worked out from the look taken before it. The
    // kind of file comes before the size, as the size says little about a link or a FIFO. If
    // nothing fits, for instance because the file changed in between, the last text is used.
    error = S_ISLNK(info.st_mode)    ? "a symbolic link, refused"
            : !S_ISREG(info.st_mode) ? "not a regular file"
            : static_cast<std::uint64_t>(info.st_size) > limit
                ? fmt::format("larger than {} bytes", limit)
                : "cannot be read whole";
  }
  return bytes;
}

bool CheckOutWritable(const fs::path& out, std::string& error) {
  DirectoryHandle top;
  DirectoryHandle runs;
  if (!OpenOutDirectory(out, {}, true, top, error) ||
      !OpenOutDirectory(out, {"runs"}, true, runs, error)) {
    return false;
  }
  for (const auto& [handle, shown] :
       {std::pair{top.Get(), out}, std::pair{runs.Get(), out / "runs"}}) {
    // A directory can be opened for reading without the right to write in it, so a real file is
    // made in each. O_EXCL keeps the probe from opening a file that is there already.
    const std::string probe = TemporaryName();
    const int file =
        ::openat(handle, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
      error =
          fmt::format("{}: cannot be written: {}", ShownText(shown.string()), std::strerror(errno));
      return false;
    }
    ::close(file);
    ::unlinkat(handle, probe.c_str(), 0);
  }
  return true;
}

// Nothing is created here, and a directory that does not open is passed over. Everything with a
// temporary prefix goes, whoever made it, so no other writer may be at work in OUT meanwhile.
void RemoveLeftovers(const fs::path& out) {
  std::string error;
  DirectoryHandle top;
  if (!OpenOutDirectory(out, {}, false, top, error)) return;
  RemoveTemporaries(top.Get());
  DirectoryHandle report;
  if (OpenOutDirectory(out, {std::string(ReportName)}, false, report, error)) {
    RemoveTemporaries(report.Get());
  }
  DirectoryHandle runs;
  if (!OpenOutDirectory(out, {"runs"}, false, runs, error)) return;
  for (const std::string& task : Names(runs.Get())) {
    int reason = 0;
    DirectoryHandle taskRuns(OpenChild(runs.Get(), task, false, reason));
    if (taskRuns.Open()) RemoveTemporaries(taskRuns.Get());
  }
}

bool PublishReport(const fs::path& out, const std::vector<ReportFile>& files, std::string& error) {
  // From here to the end each return must be preceded by ReleaseEndingSignals; giveUp does it for
  // the exits after the building directory is made.
  HoldEndingSignals();
  DirectoryHandle top;
  if (!OpenOutDirectory(out, {}, true, top, error)) {
    ReleaseEndingSignals();
    return false;
  }
  struct stat info {};
  // Checked before anything is built, because an exchange or a rename would act on a link or a
  // plain file of that name just as well as on a directory.
  for (const std::string_view part : {ReportName, PreviousName}) {
    if (Exists(top.Get(), part, info) && !S_ISDIR(info.st_mode)) {
      error = fmt::format("{}: {}, refused", ShownText((out / part).string()),
                          S_ISLNK(info.st_mode) ? "a symbolic link" : "not a directory");
      ReleaseEndingSignals();
      return false;
    }
  }
  std::string building;
  // A name that is taken leads to another try, at most 100 in all; any other error would come
  // again, so it ends the loop at once.
  for (int attempt = 0; attempt < 100 && building.empty(); ++attempt) {
    const std::string name = TemporaryName();
    if (::mkdirat(top.Get(), name.c_str(), 0755) == 0) {
      building = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (building.empty()) {
    error = fmt::format("{}: no directory can be made there: {}", ShownText(out.string()),
                        std::strerror(errno));
    ReleaseEndingSignals();
    return false;
  }
  // Given up on a stop or a failure: the report in place stays as it was.
  auto giveUp = [&](const std::string& why) {
    RemoveTreeAt(top.Get(), building);
    error = why;
    ReleaseEndingSignals();
    return false;
  };
  {
    int reason = 0;
    DirectoryHandle fresh(OpenChild(top.Get(), building, false, reason));
    if (!fresh.Open())
      return giveUp(fmt::format("{}: {}", ShownText(out.string()), Reason(reason)));
    // Side by side: writing a large file is mostly the system's finding
    // pages for it.
    std::vector<std::string> why(files.size());
    // One char for each file rather than vector<bool>, whose packed bits cannot be written from
    // several threads without a race.
    std::vector<char> written(files.size(), 0);
    ForEachIndex(files.size(), WorkThreads(), [&](std::size_t i) {
      written[i] = WritePiecesAt(fresh.Get(), files[i].Name, files[i].Pieces, 0644, why[i]) ? 1 : 0;
    });
    // Gone through after all the writes have ended and in the order of `files`, so the failure
    // told is the first in that order, whichever thread met one first.
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (written[i] == 0) {
        return giveUp(fmt::format("{}: {}", ShownText((out / ReportName).string()), why[i]));
      }
      TestStopAt("written " + files[i].Name);
      // The last place where a held signal gives the report up. Once this loop is over the swap
      // runs to its end, and the signal waits for the release.
      if (HeldEndingSignal() != 0) return giveUp("stopped");
    }
  }

  const std::string report(ReportName);
  const std::string previous(PreviousName);
  // With no report in place there is nothing to keep, so one rename is enough and OUT/previous is
  // left alone.
  if (!Exists(top.Get(), ReportName, info)) {
    if (::renameat(top.Get(), building.c_str(), top.Get(), report.c_str()) != 0) {
      return giveUp(
          fmt::format("{}: {}", ShownText((out / ReportName).string()), std::strerror(errno)));
    }
  } else if (Exchange(top.Get(), building, ReportName)) {
    // The old report now lies under the temporary name; it becomes
    // OUT/previous by a second exchange, so that both stay whole throughout.
    TestStopAt("exchanged");
    // Say the new report is C, the one in place B and the previous one A. The first exchange left
    // C in report and B under the temporary name; this one puts B in previous and A under the
    // temporary name, where it is removed.
    if (Exists(top.Get(), PreviousName, info) && Exchange(top.Get(), building, PreviousName)) {
      RemoveTreeAt(top.Get(), building);
    } else {
      // The name is cleared first because a directory cannot be renamed onto one that is not
      // empty.
      RemoveTreeAt(top.Get(), previous);
      ::renameat(top.Get(), building.c_str(), top.Get(), previous.c_str());
    }
  } else {
    // Where the file system cannot exchange: two renames, and a stop
    // between them leaves the old report whole in OUT/previous.
    RemoveTreeAt(top.Get(), previous);
    if (::renameat(top.Get(), report.c_str(), top.Get(), previous.c_str()) != 0) {
      return giveUp(
          fmt::format("{}: {}", ShownText((out / ReportName).string()), std::strerror(errno)));
    }
    TestStopAt("renamed to previous");
    if (::renameat(top.Get(), building.c_str(), top.Get(), report.c_str()) != 0) {
      return giveUp(
          fmt::format("{}: {}", ShownText((out / ReportName).string()), std::strerror(errno)));
    }
  }
  ReleaseEndingSignals();
  return true;
}

void MarkReportStale(const fs::path& out) {
  std::string error;
  DirectoryHandle report;
  if (!OpenOutDirectory(out, {std::string(ReportName)}, false, report, error)) return;
  // Both pages: a stale public page must not be published as it is either.
  for (const char* name : {"index.html", "public.html"}) {
    auto page = ReadOutFile(report.Get(), name, 1 << 26, error);
    // A page that is missing, refused or larger than 64 MiB is passed over, and so is one with the
    // banner, which makes a second call change nothing.
    if (!page || page->find(Banner) != std::string::npos) continue;
    const std::string body = "<body>\n";
    const std::size_t at = page->find(body);
    // The banner goes right after this exact line, so whatever writes the pages has to keep it,
    // newline included; a page without it stays unmarked.
    if (at == std::string::npos) continue;
    page->insert(at + body.size(),
                 fmt::format("{}{}</strong></p>\n", Banner, std::string(StaleReportText)));
    WriteFileAt(report.Get(), name, *page, 0644, error);
  }
}

// One text for each record, made of its task, name, inode, size and modification time. Two lists
// taken at different moments can be compared whole; the contents are not read. With no OUT/runs
// the list is empty.
std::vector<std::string> RunRecordsState(const fs::path& out) {
  std::vector<std::string> state;
  std::string error;
  DirectoryHandle runs;
  if (!OpenOutDirectory(out, {"runs"}, false, runs, error)) return state;
  for (const std::string& task : Names(runs.Get())) {
    int reason = 0;
    DirectoryHandle taskRuns(OpenChild(runs.Get(), task, false, reason));
    if (!taskRuns.Open()) continue;
    // A look at each record, side by side: a contest has thousands.
    const std::vector<std::string> names = Names(taskRuns.Get());
    std::vector<std::string> looks(names.size());
    // Each index writes its own slot only, so no lock is needed and the order stays that of the
    // names, whichever thread finishes first.
    ForEachIndex(names.size(), WorkThreads(), [&](std::size_t i) {
      struct stat info {};
      // The slot stays empty and is dropped below. Temporary names come and go while a record is
      // written and would look like a change.
      if (Temporary(names[i]) || !Exists(taskRuns.Get(), names[i], info)) return;
      looks[i] = fmt::format("{}/{} {} {} {}.{}", task, names[i], info.st_ino, info.st_size,
                             info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    });
    for (std::string& look : looks) {
      if (!look.empty()) state.push_back(std::move(look));
    }
  }
  return state;
}

}  // namespace grader::tool
