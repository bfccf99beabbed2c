#include "tool/system/held_process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace grader::tool {
namespace {

constexpr int WaitForPidfd = 3;  // P_PIDFD of <linux/wait.h>, which the C library's header lacks

}  // namespace

bool HoldProcess(pid_t pid, HeldProcess& held) {
  ReleaseHeld(held);
  if (pid <= 0) return false;
  const long handle = ::syscall(SYS_pidfd_open, pid, 0);
  if (handle < 0) return false;
  held.Handle = static_cast<int>(handle);
  return true;
}

bool SignalHeld(const HeldProcess& held, int signal) {
  return held.Handle >= 0 && ::syscall(SYS_pidfd_send_signal, held.Handle, signal, nullptr, 0) == 0;
}

std::optional<rusage> ReapHeld(const HeldProcess& held, bool wait) {
  if (held.Handle < 0) return std::nullopt;
  siginfo_t info{};
  rusage usage{};
  // The system call itself: it gives the resource use that waitid(3) drops.
  long reaped = 0;
  do {
    reaped = ::syscall(SYS_waitid, WaitForPidfd, held.Handle, &info, WEXITED | (wait ? 0 : WNOHANG),
                       &usage);
  } while (reaped < 0 && errno == EINTR);
  if (reaped < 0 || info.si_pid == 0) return std::nullopt;
  return usage;
}

void ReleaseHeld(HeldProcess& held) {
  if (held.Handle >= 0) ::close(held.Handle);
  held.Handle = -1;
}

}  // namespace grader::tool
