/*
 * Starts programs as child processes without a shell and gathers their output and the way they end
 * into a RunResult. RunProgram spawns the child on two pipes, drains both, and only then reaps it,
 * which also yields its CPU time and peak memory; RunCommand is a shorthand for it. RunChild forks
 * by hand instead, so that a caller's function can run in the child before the exec, and reads its
 * one pipe against a deadline. The parent closes its own write ends before reading, since a pipe
 * reports its end only once the last writer is gone.
 */
#include "tests/support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace grader::testing {

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const std::filesystem::path& workDir,
                     const std::vector<std::string>& environment) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe(out.data()) != 0 || ::pipe(err.data()) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    bool replaced = false;
    for (const std::string& extra : environment) {
      const std::size_t equals = extra.find('=');
      // The comparison covers the name and its "=", so "PATH=/x" replaces "PATH=/bin" (five equal
      // characters) but leaves "PATHEXT=..." alone.
      if (variable.compare(0, equals + 1, extra, 0, equals + 1) == 0) replaced = true;
    }
    if (!replaced) variables.push_back(variable);
  }
  for (const std::string& extra : environment) {
    if (extra.back() != '=') variables.push_back(extra);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `variables`, which must stay unchanged until the
  // spawn.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies = argv;
  std::vector<char*> arguments;
  for (std::string& argument : copies) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // The actions run in the child in the order added and before the exec, so a relative program
  // path with a slash is looked up from workDir.
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t child = 0;
  // The result is an error number, 0 for success; a failure is thrown only at the end, once the
  // pipes are closed.
  const int spawned =
      ::posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  if (spawned == 0) {
    // Both pipes are watched together: reading one to its end first could hang on a child that is
    // blocked writing to the other, full one.
    std::array<pollfd, 2> watched{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> into{&result.Console, &result.Errors};
    int open = 2;
    while (open > 0) {
      ::poll(watched.data(), watched.size(), -1);
      for (std::size_t i = 0; i < watched.size(); ++i) {
        // Any event counts, not just POLLIN, because a closed pipe may report only a hang-up; the
        // read then returns 0.
        if (watched[i].fd < 0 || watched[i].revents == 0) continue;
        std::array<char, 4096> buffer{};
        const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
        if (got <= 0) {
          // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
          watched[i].fd = -1;
          --open;
        } else {
          into[i]->append(buffer.data(), static_cast<std::size_t>(got));
        }
      }
    }
    int status = 0;
    // wait4 reports the usage of this child, where getrusage would give the sum over all children
    // reaped so far.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    // User and system time together: 1 s + 250000 us and 0 s + 500000 us give 1 + 0.75 = 1.75.
    result.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.PeakMemoryKiB = usage.ru_maxrss;
  }
  ::close(out[0]);
  ::close(err[0]);
  if (spawned != 0) throw std::runtime_error("cannot start " + program.string());
  return result;
}

RunResult RunCommand(const std::vector<std::string>& arguments,
                     const std::filesystem::path& workDir,
                     const std::vector<std::string>& environment) {
  // The list must not be empty; its first entry is both the program and argv[0].
  return RunProgram(arguments.front(), arguments, workDir, environment);
}

RunResult RunChild(const std::filesystem::path& program, const std::filesystem::path& workDir,
                   std::chrono::milliseconds limit, const std::function<void()>& inChild,
                   const std::vector<std::string>& arguments) {
  std::array<int, 2> out{};
  if (::pipe(out.data()) != 0) throw std::runtime_error("pipe failed");
  const std::string path = program.string();
  const std::string directory = workDir.string();
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};  // made before the fork
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 2);
    ::dup2(out[1], 1);
    ::close(out[0]);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. A failed
    // chdir or exec shows up in the parent as exit code 127.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    // Runs after the redirections and the chdir; a resource limit set here survives the execv.
    if (inChild) inChild();
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<char, 4096> buffer{};
  for (;;) {
    // The time left is computed anew each round, so the limit covers the whole run and steady
    // output cannot extend it. The cast drops fractions: 0.6 ms left counts as 0 and ends the run.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{out[0], POLLIN, 0};
    const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled == 0) {
      result.TimedOut = true;
      ::kill(child, SIGKILL);
      // The killed child is still reaped below.
      break;
    }
    if (polled < 0) continue;
    const ssize_t got = ::read(out[0], buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.Console.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace grader::testing
