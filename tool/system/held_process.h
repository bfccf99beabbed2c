// A process known by a pidfd: signalled and reaped through it, so that no
// signal ever reaches a process that took its pid after it was reaped.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>

namespace grader::tool {

struct HeldProcess {
  int Handle = -1;  // the pidfd
};

// Holds the live process `pid`; false when it is gone (or pidfds are not
// there).
bool HoldProcess(pid_t pid, HeldProcess& held);

// Sends `signal` to the held process; nothing when it was reaped.
bool SignalHeld(const HeldProcess& held, int signal);

// Reaps the held process when it is the caller's child, waiting for its end
// when `wait`; its resource use when it was reaped here.
std::optional<rusage> ReapHeld(const HeldProcess& held, bool wait);

void ReleaseHeld(HeldProcess& held);

}  // namespace grader::tool
