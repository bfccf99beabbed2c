// The box's writable places where root cannot mount a bounded scratch file
// system for it: one size-bounded tmpfs that bubblewrap mounts inside the
// box, holding its working directory and /tmp, so that the space limit
// bounds both together without root. The answer is read out through the
// box's mount namespace, held by a descriptor, after the program ends and
// before the namespace is torn down.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace grader::tool {

// Where the tmpfs is in the box, with box/ and tmp/ in it.
constexpr const char* InnerScratch = "/.scratch";

// Bubblewrap's arguments for the box's working directory (`work` as the
// program is told it) and /tmp on a tmpfs of `spaceBytes` (the program and
// the input are bound into it after).
std::vector<std::string> InnerScratchArguments(std::uint64_t spaceBytes, const std::string& work);

// The working directory as the program sees it with the inner scratch.
std::string InnerWorkDirectory();

// The box's namespaces, held open so that its tmpfs outlives its processes.
struct HeldNamespaces {
  int User = -1;
  int Mount = -1;
};

// Opens the namespaces of the box's first process `pid`; false when it is
// already gone.
bool HoldNamespaces(pid_t pid, HeldNamespaces& held);

// The box's working directory, opened inside its mount namespace by a
// helper process that `fork` starts (a child the caller knows of, reaped
// here and named in `helper`); -1 when it cannot be reached.
int OpenInnerWork(const HeldNamespaces& held, const std::function<pid_t()>& fork, pid_t& helper);

void ReleaseNamespaces(HeldNamespaces& held);

}  // namespace grader::tool
