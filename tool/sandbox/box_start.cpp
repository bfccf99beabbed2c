/*
 * Puts the launcher into place and uses its pause before the exec to split processor time between
 * box and program. ReadLauncher fetches the bytes, PlaceLauncher writes them out, and
 * LauncherCommand builds the command line that runs them. OpenLauncherReport makes the socket
 * pair; AnswerLauncher, which can be called again until a report has come, takes the measurement
 * while the launcher waits. ProgramSeconds later subtracts that figure from the total.
 */
#include "tool/sandbox/box_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// Where the launcher lies, seen from the directory that holds gradkit.
constexpr std::array<const char*, 2> LauncherPlaces = {
    "../lib/gradkit/box-start",  // installed: PREFIX/bin/gradkit
    "sandbox/box-start",         // built: BUILD/tool/gradkit
};

constexpr std::size_t LauncherLimit = std::size_t{16} << 20;

std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A thread's run time in nanoseconds: the first number of its schedstat.
// A kernel that keeps none gives 0: the box's start is then billed to the
// program, never the program's time to the box.
std::uint64_t RunNanoseconds(const std::string& task) {
  const std::string text = ReadProcFile(task + "/schedstat");
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

bool ReadLauncher(std::string& bytes, std::string& error) {
  std::error_code failed;
  const fs::path self = fs::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "the box's launcher cannot be found: /proc/self/exe cannot be read";
    return false;
  }
  std::string tried;
  for (const char* place : LauncherPlaces) {
    const fs::path candidate = (self.parent_path() / place).lexically_normal();
    tried += (tried.empty() ? "" : " nor ") + candidate.string();
    if (!fs::is_regular_file(candidate, failed) || ::access(candidate.c_str(), X_OK) != 0) {
      continue;
    }
    std::ifstream in(candidate, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    bytes = text.str();
    // A launcher that is there but unreadable, empty or too large ends the search: the second
    // place is not tried in its stead.
    if (in.bad() || bytes.empty() || bytes.size() > LauncherLimit) break;
    return true;
  }
  error = "the box's launcher is missing: neither " + tried +
          " is a program that can be read (install gradkit whole)";
  return false;
}

bool PlaceLauncher(const std::string& bytes, const std::string& path) {
  // O_EXCL makes an existing path a failure, so nothing already there is overwritten. The umask
  // can take bits from this mode (0555 under 077 becomes 0500), which the chmod at the end puts
  // back.
  const int handle =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0555);
  if (handle < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  // Closed before any exec of it, which a descriptor open for writing refuses.
  return ::close(handle) == 0 && done == bytes.size() && ::chmod(path.c_str(), 0555) == 0;
}

std::vector<std::string> LauncherCommand(const std::string& launcher, int descriptor,
                                         const std::string& program,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  // With launcher /.box-start, descriptor 4, program ./a and argument x the result is /.box-start
  // 4 ./a x.
  if (!launcher.empty()) command = {launcher, std::to_string(descriptor)};
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

bool OpenLauncherReport(LauncherReport& report) {
  std::array<int, 2> ends{};
  // Only the tool's end is then made non-blocking: the launcher's read has to block until the
  // answer comes.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return false;
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  report.Handle = ends[0];
  report.LauncherEnd = ends[1];
  return true;
}

void AnswerLauncher(LauncherReport& report, const std::function<double()>& measure) {
  if (report.Handle < 0) return;
  char got = 0;
  const ssize_t read = ::recv(report.Handle, &got, 1, 0);
  // Nothing has come yet: the report stays open for a later call.
  if (read < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (read == 1 && got == LauncherReady) {
    // Measured before the go byte, while the launcher still blocks in its read, so no time of the
    // program's can slip in.
    report.BoxSeconds = measure();
    ::send(report.Handle, &LauncherGo, 1, MSG_NOSIGNAL);
  }
  CloseLauncherReport(report);
}

void CloseLauncherReport(LauncherReport& report) {
  for (int* handle : {&report.Handle, &report.LauncherEnd}) {
    if (*handle >= 0) ::close(*handle);
    *handle = -1;
  }
}

// For 1.25 and 0.25 the result is 1; a start above the total gives 0, not a negative time.
double ProgramSeconds(double boxSeconds, double startSeconds) {
  // Both are whole nanoseconds; so is the difference, without the
  // subtraction's last bits.
  return std::max(std::round((boxSeconds - startSeconds) * 1e9) / 1e9, 0.0);
}

// Walks the tree with a stack of pids. Children are listed per thread, so every thread directory
// is read for both time and children. Two threads of 2 and 3 ms and a child of 5 ms give 0.01 s.
double ProcessTreeRunSeconds(pid_t root) {
  std::uint64_t nanoseconds = 0;
  std::vector<pid_t> pending{root};
  // The cap ends the walk even if processes keep being forked during it.
  for (std::size_t visited = 0; !pending.empty() && visited < 100000; ++visited) {
    const std::string base = "/proc/" + std::to_string(pending.back());
    pending.pop_back();
    DIR* tasks = ::opendir((base + "/task").c_str());
    if (tasks == nullptr) continue;
    while (const dirent* task = ::readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      const std::string path = base + "/task/" + task->d_name;
      nanoseconds += RunNanoseconds(path);
      std::istringstream children(ReadProcFile(path + "/children"));
      pid_t child = 0;
      while (children >> child) pending.push_back(child);
    }
    ::closedir(tasks);
  }
  return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace grader::tool
