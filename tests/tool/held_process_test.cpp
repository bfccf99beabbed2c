// A process held by its pidfd is signalled and reaped through it: once it
// is reaped, a signal never reaches the process that took its pid after it.
// The pid is handed out again on purpose in a pid namespace of the test's
// own, where the next pid can be chosen.
#include "tool/system/held_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace grader::tool {
namespace {

// What went wrong in the namespace, by its exit code.
enum Outcome {
  Held = 0,
  SignalledTheNewProcess = 1,
  LiveProcessNotSignalled = 2,
  NotReaped = 3,
  NoNamespace = 10,
  NoProc = 11,
  NotHeld = 12,
  PidNotTakenAgain = 13,
  NoEnd = 14,
};

[[noreturn]] void Wait() {
  for (;;) ::pause();
}

// How `child` ended: the signal, or 0.
int EndingSignal(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// As the first process of a new pid namespace.
int Scenario() {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
    return NoProc;
  }
  // A live held process gets the signal, and is reaped through its handle.
  const pid_t live = ::fork();
  if (live == 0) Wait();
  HeldProcess alive;
  if (!HoldProcess(live, alive)) return NotHeld;
  if (!SignalHeld(alive, SIGTERM)) return LiveProcessNotSignalled;
  if (!ReapHeld(alive, true)) return NotReaped;
  ReleaseHeld(alive);

  const pid_t first = ::fork();
  if (first == 0) Wait();
  HeldProcess held;
  if (!HoldProcess(first, held)) return NotHeld;
  ::kill(first, SIGKILL);
  EndingSignal(first);
  // The next process gets the reaped one's pid.
  const int last = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  const std::string before = std::to_string(first - 1);
  if (last < 0 || ::write(last, before.data(), before.size()) < 0) return PidNotTakenAgain;
  ::close(last);
  const pid_t second = ::fork();
  if (second == 0) Wait();
  if (second != first) return PidNotTakenAgain;
  SignalHeld(held, SIGKILL);
  ReleaseHeld(held);
  // A SIGKILL sent before this SIGTERM would end it first.
  ::kill(second, SIGTERM);
  return EndingSignal(second) == SIGTERM ? Held : SignalledTheNewProcess;
}

TEST(HeldProcess, ASignalNeverReachesTheProcessThatTookItsPid) {
  if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of the test's own needs root";
  const pid_t outer = ::fork();
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(NoNamespace);
    const pid_t init = ::fork();
    if (init == 0) ::_exit(Scenario());
    int status = 0;
    ::waitpid(init, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : NoEnd);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status));
  const int outcome = WEXITSTATUS(status);
  if (outcome == NoNamespace) GTEST_SKIP() << "no pid namespace can be made here";
  EXPECT_EQ(outcome, Held)
      << "1: the process that took the pid was signalled; 2: a live one was "
         "not; 3: it was not reaped; 11: no /proc; 12: no pidfd; 13: the pid "
         "was not handed out again; 14: the namespace's first process did not exit";
}

}  // namespace
}  // namespace grader::tool
