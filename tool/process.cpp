/*
 * Runs a batch of jobs on the calling thread with one poll loop: children are started up to the
 * parallel bound, then the loop sleeps until console bytes, a signal or the nearest deadline, and
 * afterwards drains, kills and reaps. The signal handlers only note the signal and write a byte to
 * a pipe that the loop polls, so the real work stays outside them. That pipe end and the interrupt
 * flag are shared by the whole process, so one RunProcesses call must return before another
 * starts. Each outcome is built up in its Running entry and moved to the callback once the child
 * is reaped or could not be started.
 */
#include "tool/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace grader::tool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t OutputLimit = 1 << 16;  // a grader writes a few lines
constexpr int TickMilliseconds = 1000;

int wakeWrite = -1;  // the write end of the pipe that SIGCHLD and an interrupt poke
volatile sig_atomic_t interruptedBy = 0;  // the signal that asked the tool to end, or 0

// The signals that end the tool while graders run; each grader runs in a
// process group of its own, away from the terminal's, so they are passed on.
constexpr std::array<int, 3> EndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Runs inside signal handlers, so it keeps to write, which is async-signal-safe, and restores
// errno for the code it interrupted. When the pipe is full the write fails harmlessly: the bytes
// already waiting wake the poll just as well.
void Wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

void OnChildEnd(int) {
  Wake();
}

void OnInterrupt(int signal) {
  interruptedBy = signal;
  Wake();
}

// One child that was started and not yet reaped. While its entry exists the kernel cannot give Pid
// to another process, which is what makes the kill calls hit the right one.
struct Running {
  std::size_t Index = 0;
  pid_t Pid = -1;
  int Output = -1;  // read end of the console pipe, -1 once closed
  Clock::time_point Deadline;
  bool Killed = false;
  ProcessOutcome Outcome;
};

// Without this, Drain would block the whole loop as soon as a live child had nothing more to say.
void SetNonBlocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
}

// Reads what the pipe holds now; closes it at its end.
void Drain(Running& run) {
  std::array<char, 4096> buffer{};
  while (run.Output >= 0) {
    const ssize_t got = ::read(run.Output, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    // Zero means that no process holds the write end any more; a read error other than the two
    // above ends the console in the same way.
    if (got <= 0) {
      ::close(run.Output);
      run.Output = -1;
      return;
    }
    const auto count = static_cast<std::size_t>(got);
    // With 65000 bytes kept and 4096 read, room is 536: that many are appended and the output is
    // marked cut. Later bytes are still read and dropped, so a talkative child does not stall on a
    // full pipe.
    const std::size_t room = OutputLimit - std::min(OutputLimit, run.Outcome.Output.size());
    run.Outcome.Output.append(buffer.data(), std::min(room, count));
    if (count > room) run.Outcome.OutputCut = true;
  }
}

// Opens the directory here and hands its descriptor to the child, so a missing directory or a link
// as the last part of the path is reported before anything is spawned. On failure no descriptor
// stays open and StartError says why.
bool Start(const ProcessJob& job, Running& run) {
  const int directory =
      ::open(job.Directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) {
    run.Outcome.StartError = std::string("working directory: ") + std::strerror(errno);
    return false;
  }
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
    run.Outcome.StartError = std::string("pipe: ") + std::strerror(errno);
    ::close(directory);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates on 1 and 2 survive the exec, while the pipe ends and the directory are
  // close-on-exec and do not.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  posix_spawn_file_actions_addfchdir_np(&actions, directory);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so a tool started under nohup would otherwise
  // pass that on to its children.
  for (const int signal : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 makes the child the leader of a new group numbered as its pid, which the kill of the
  // negative pid relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string argumentZero = job.Program;
  std::array<char*, 2> argv{argumentZero.data(), nullptr};
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, job.Program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe[1]);
  ::close(directory);
  // posix_spawn returns its error number instead of setting errno. The write end is closed by now
  // in either case; kept open here, it would hold off the end of file that Drain waits for.
  if (spawned != 0) {
    ::close(pipe[0]);
    run.Outcome.StartError = std::strerror(spawned);
    return false;
  }
  SetNonBlocking(pipe[0]);
  run.Pid = pid;
  run.Output = pipe[0];
  run.Outcome.Started = true;
  return true;
}

// True when the process has ended and its status is in the outcome.
bool Reap(Running& run) {
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(run.Pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  // waitpid gives 0 while the child still runs.
  if (got != run.Pid) return false;
  if (WIFEXITED(status)) run.Outcome.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Outcome.Signal = WTERMSIG(status);
  return true;
}

}  // namespace

// The callbacks run on this thread between polls, so a slow one delays deadlines. A job that
// cannot start is reported through `finished` too; after an interrupt the remaining jobs are not
// reported.
void RunProcesses(const std::vector<ProcessJob>& jobs, int parallel, double timeoutSeconds,
                  const std::function<void(std::size_t, ProcessOutcome&&)>& finished,
                  const std::function<void()>& tick) {
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      ProcessOutcome outcome;
      outcome.StartError = std::string("pipe: ") + std::strerror(errno);
      finished(i, std::move(outcome));
    }
    return;
  }
  // Set before the handlers are installed, and reset only after they are removed, so that they
  // find a valid descriptor.
  wakeWrite = wake[1];
  struct sigaction action {};
  action.sa_handler = OnChildEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  struct sigaction previous {};
  ::sigaction(SIGCHLD, &action, &previous);
  interruptedBy = 0;
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  interrupt.sa_flags = SA_RESTART;
  std::array<struct sigaction, EndingSignals.size()> previousEnding{};
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], nullptr, &previousEnding[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (previousEnding[i].sa_handler != SIG_IGN) ::sigaction(EndingSignals[i], &interrupt, nullptr);
  }

  const auto timeout =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  std::vector<Running> running;
  std::size_t next = 0;
  auto lastTick = Clock::now();
  while (next < jobs.size() || !running.empty()) {
    // A bound of zero or less counts as one; otherwise nothing would start and the outer loop
    // would never end.
    while (next < jobs.size() && static_cast<int>(running.size()) < std::max(parallel, 1)) {
      Running run;
      run.Index = next++;
      if (!Start(jobs[run.Index], run)) {
        finished(run.Index, std::move(run.Outcome));
        continue;
      }
      run.Deadline = Clock::now() + timeout;
      running.push_back(std::move(run));
    }
    // Only when the last jobs all failed to start; the outer condition then ends the loop.
    if (running.empty()) continue;

    std::vector<pollfd> watched{{wake[0], POLLIN, 0}};
    for (const Running& run : running) {
      if (run.Output >= 0) watched.push_back({run.Output, POLLIN, 0});
    }
    auto now = Clock::now();
    auto wait = std::chrono::milliseconds(TickMilliseconds);
    for (const Running& run : running) {
      if (!run.Killed) {
        // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the deadline. A
        // deadline already past is clamped to zero because poll takes a negative timeout as
        // endless. Killed runs are left out, or their old deadlines would keep the wait at zero.
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(run.Deadline - now, Clock::duration::zero())));
      }
    }
    ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
    // Emptied before the children are looked at: one that ends after its turn below writes a new
    // byte, and the next poll returns at once.
    std::array<char, 64> drop{};
    while (::read(wake[0], drop.data(), drop.size()) > 0) {
    }
    if (interruptedBy != 0) break;

    now = Clock::now();
    for (std::size_t i = 0; i < running.size();) {
      Running& run = running[i];
      Drain(run);
      if (!run.Killed && now >= run.Deadline) {
        ::kill(-run.Pid, SIGKILL);
        ::kill(run.Pid, SIGKILL);
        // The entry stays until Reap succeeds; the flag keeps the kill from being repeated on each
        // round.
        run.Killed = true;
        run.Outcome.TimedOut = true;
      }
      if (Reap(run)) {
        Drain(run);  // what it wrote before it ended is in the pipe
        // Still open means another process, such as a child of the grader, holds the write end;
        // its end is not waited for.
        if (run.Output >= 0) {
          ::close(run.Output);
          run.Output = -1;
        }
        // Index and outcome are taken out first because `run` refers into the vector and erase
        // ends its life. The next entry moves to position i, so i is not advanced.
        const std::size_t index = run.Index;
        ProcessOutcome outcome = std::move(run.Outcome);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        finished(index, std::move(outcome));
        continue;
      }
      ++i;
    }
    if (tick && now - lastTick >= std::chrono::milliseconds(TickMilliseconds)) {
      lastTick = now;
      tick();
    }
  }

  // Interrupted: no grader outlives the tool, then the tool ends by the same
  // signal, as it would have without the handler.
  for (Running& run : running) {
    ::kill(-run.Pid, SIGKILL);
    ::kill(run.Pid, SIGKILL);
    int status = 0;
    while (::waitpid(run.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (run.Output >= 0) ::close(run.Output);
  }
  ::sigaction(SIGCHLD, &previous, nullptr);
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    ::sigaction(EndingSignals[i], &previousEnding[i], nullptr);
  }
  wakeWrite = -1;
  ::close(wake[0]);
  ::close(wake[1]);
  // Comes after the old handlers are back; earlier, OnInterrupt would merely catch the signal
  // again.
  if (interruptedBy != 0) ::raise(interruptedBy);
}

bool StandardErrorIsTerminal() {
  return ::isatty(2) == 1;
}

int TerminalColumns() {
  // A terminal may report success with a width of 0, so that is treated like a failed call.
  winsize size{};
  if (::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace grader::tool
