// The system-call filter of every box: the calls that would reach past the
// box (another process's memory, new namespaces and mounts, the kernel's own
// interfaces) refused, and, where no cgroup counts the processor time of a
// box's processes, every new process too, so that the program's time is its
// own. Built once with libseccomp and handed to bubblewrap as classic BPF.
#pragma once

#include <string>
#include <vector>

namespace grader::tool {

struct FilterRules {
  bool OneProcess = false;    // fork, vfork and clone without CLONE_THREAD refused
  bool FixedAffinity = true;  // sched_setaffinity refused: the slot's pin holds
};

// The calls refused with EPERM by every filter, by name, as far as this
// machine's architectures know them.
std::vector<std::string> AlwaysRefusedCalls();

// What the filter refuses in words, one entry a kind, for the record.
std::vector<std::string> RefusedByFilter(const FilterRules& rules);

// The filter as a BPF program for bubblewrap's --seccomp; false with
// `error` set when libseccomp cannot build it.
bool BuildSyscallFilter(const FilterRules& rules, std::string& program, std::string& error);

// A descriptor from which bubblewrap reads `program` whole (each box its
// own, for the read moves its offset), or -1.
int OpenFilter(const std::string& program);

}  // namespace grader::tool
