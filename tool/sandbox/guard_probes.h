// The probes of what closes the box beyond its mounts and limits: the
// system-call filter, the one process where no cgroup counts the time, the
// pinned processor and the read-only file system. Each tries its misdeed
// inside the box and prints what it got; the check judges the result.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tool/sandbox/box.h"

namespace grader::tool {

// Each probe's processor time: room for the box's and the probe program's
// own start where the processor is emulated; no probe on a real one comes
// near it but those that burn past it.
inline constexpr double ProbeCpuSeconds = 2.0;

struct ProbeCheck {
  std::string Name;
  std::string What;  // what it tries
  std::string Argument;
  std::function<bool(const BoxResult&)> Held;
  double WallSeconds = 0;  // the wall time it may take; 0 for the probes' own
};

// The guards' probes for the box as `sandbox` sets it up.
std::vector<ProbeCheck> GuardProbes(const Sandbox& sandbox);

// Whether another local user can read the slot's copy at `path`: as root
// tried by a process of a spare user, otherwise judged by the modes of the
// directories above it. What it got, and `held` when it could not.
std::string OtherUserReading(const Sandbox& sandbox, const std::string& path, bool& held);

// Runs the guard probe `name` (inside the box); false when there is none of
// that name. `code` is its exit code.
bool RunGuardProbe(const std::string& name, const std::string& argument, int& code);

}  // namespace grader::tool
