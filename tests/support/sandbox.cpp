/*
 * Gives a test its own temporary directory tree, runs the grader in it and checks what comes back.
 * The constructor makes the tree, the file methods take paths relative to its root, and the
 * destructor removes it. Run spawns a program with both outputs on pipes, lets Drain empty them,
 * and only then waits for the exit code. The free functions build input bytes and recognise the
 * line a stopped run prints.
 */
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

extern char** environ;

namespace grader::testing {
namespace fs = std::filesystem;

fs::path GraderProgram() {
  return GRADER_PROGRAM;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string TimeRecord(std::int32_t ticks, std::int32_t status) {
  std::string bytes;
  for (const std::int32_t value : {ticks, status}) {
    // Shifting an unsigned value is defined for negative input too. The lowest byte comes first:
    // 300 is 0x12C and gives 2C 01 00 00, while -1 gives four FF bytes.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  }
  return bytes;
}

bool IsStopLine(std::string_view console, int number, std::string_view group) {
  std::string digits = std::to_string(number);
  // Pads to three digits: 5 becomes "005", and 205 stays as it is.
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  // Without a group, any four upper-case hex digits are accepted; a given group becomes part of
  // the pattern as it stands.
  const std::string first = group.empty() ? "[0-9A-F]{4}" : std::string(group);
  const std::regex line("Runtime error " + digits + " at " + first + ":[0-9A-F]{4}\\.\r\n");
  // The whole console must match, so text before or after the stop line makes this false.
  return std::regex_match(console.begin(), console.end(), line);
}

std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "grader-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(Data());
  fs::create_directories(Work());
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // Files made read-only by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Setting permissions follows symbolic links, so a link such as the one LinkGrader makes would
    // have its target outside the tree changed.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

fs::path Sandbox::Write(const fs::path& path, std::string_view bytes) const {
  const fs::path full = root_ / path;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is also in a failed state when the file could not be opened, so that case is
  // reported here too.
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::string Sandbox::Read(const fs::path& path) const {
  // A file that cannot be opened reads as empty; Exists tells a missing file from an empty one.
  std::ifstream in(root_ / path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Sandbox::Exists(const fs::path& path) const {
  std::error_code ignored;
  // Looks at the entry itself without following links, so a dangling symbolic link counts as
  // existing.
  return fs::exists(fs::symlink_status(root_ / path, ignored));
}

fs::path Sandbox::LinkGrader(const std::string& name) const {
  const fs::path link = Data() / name;
  // Throws when the name is already taken, whereas CopyGrader overwrites an existing file.
  fs::create_symlink(GraderProgram(), link);
  return link;
}

fs::path Sandbox::CopyGrader(const std::string& name) const {
  const fs::path copy = Data() / name;
  fs::copy_file(GraderProgram(), copy, fs::copy_options::overwrite_existing);
  return copy;
}

namespace {

// Reads both pipes to their ends without letting either fill up.
void Drain(int out, int err, std::string& console, std::string& errors) {
  std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
  std::array<char, 65536> buffer{};
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up without data also sets revents, and the read that follows then returns 0 and
      // closes this entry's part.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? console : errors).append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

RunResult Sandbox::Run(const fs::path& program, const fs::path& workDir,
                       const std::string& argumentZero,
                       const std::vector<std::string>& environment) const {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe(out.data()) != 0 || ::pipe(err.data()) != 0) throw std::runtime_error("pipe failed");

  const std::string directory = (workDir.empty() ? Work() : workDir).string();
  const std::string path = program.string();
  // Only what the program sees as argv[0] changes; the file executed is still `path`.
  const std::string zero = argumentZero.empty() ? path : argumentZero;

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool replaced = false;
    for (const std::string& extra : environment) {
      const std::size_t equals = extra.find('=');
      // Compares up to and including the "=", so an extra "HOME=/a" displaces "HOME=/root" but not
      // "HOMEPAGE=x".
      if (variable.substr(0, equals + 1) == std::string_view(extra).substr(0, equals + 1)) {
        replaced = true;
      }
    }
    if (!replaced) variables.emplace_back(variable);
  }
  // Extra entries go in as they are: here "NAME=" sets an empty variable, while RunProgram removes
  // it.
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(zero.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // The directory changes before the exec, so a relative program path is resolved from the working
  // directory.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  if (spawned == 0) {
    // Draining comes before the wait, because a child blocked on a full pipe would never exit.
    Drain(out[0], err[0], result.Console, result.Errors);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal leaves ExitCode at its initial value.
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  // Thrown only now, so that the pipe ends are closed on this path as well.
  if (spawned != 0) throw std::runtime_error("cannot start " + path);
  return result;
}

}  // namespace grader::testing
