// The box every contestant's program runs in: bubblewrap's namespaces and
// mounts, the kernel's limits, and a user of its own per slot. What this
// machine cannot give is found once, at the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/sandbox/cgroup.h"
#include "tool/sandbox/syscall_filter.h"

namespace grader::tool {

struct SandboxOptions {
  bool NoSandbox = false;  // trusted programs only: no bubblewrap
  unsigned UidBase = 70000;
  std::uint64_t MemoryBytes = 256ull << 20;
  int Processes = 0;  // 0: as many as this machine can count (16), or 1
  std::uint64_t OutputBytes = 64ull << 20;
  std::uint64_t SpaceBytes = 64ull << 20;
  // A tool of the machine's (a compiler) forks a fixed few processes and its
  // time decides no verdict: it keeps Processes even where no cgroup counts
  // them, bounded by each one's processor time and the wall time.
  bool SeveralProcesses = false;
};

struct Sandbox {
  bool Ready = false;
  std::string Missing;     // one line naming what is missing, when not ready
  bool Boxed = false;      // bubblewrap is used
  std::string Bubblewrap;  // its path
  std::string Version;     // and version
  bool Root = false;       // a user per slot, a bounded scratch file system, cgroups
  CgroupSystem Cgroups;
  bool BoundedScratch = false;  // root's tmpfs for each test's scratch directory
  bool InnerScratch = false;    // else bubblewrap's own tmpfs of that size in the box
  // Where no cgroup counts the processor time of all of a box's processes
  // the program gets one process, and threads.
  bool OneProcess = false;
  FilterRules Filter;
  std::string FilterProgram;        // the filter as bubblewrap reads it
  std::vector<std::string> Weaker;  // each limit held less strictly than asked
  SandboxOptions Options;
  std::string Launcher;  // the bytes of the launcher each box starts the program through
};

// Checks what the box needs on this machine; with bubblewrap, that it runs.
Sandbox SetUpSandbox(const SandboxOptions& options);

// What one box holds and how the program is started in it.
struct BoxLayout {
  std::string Work;                     // host directory bound as the box's working directory
  std::string Tmp;                      // host directory bound as its /tmp
  std::string Program;                  // host path of the program's copy
  std::string ProgramName;              // its name in the working directory
  std::string Input;                    // host path of the test input's copy
  std::vector<std::string> InputNames;  // its names in the working directory (files mode)
  std::vector<std::string> Arguments;   // given to the program after its name
  std::string Launcher;                 // host path of the launcher's copy; empty: none
  std::string Tool;                     // started instead of the program when not empty
  std::vector<std::string> ToolPaths;   // bound read-only where they are, when present
};

// The descriptors bubblewrap gets: its information, the filter, the block.
// (4 is the launcher's.)
constexpr int InfoDescriptor = 3;
constexpr int FilterDescriptorNumber = 5;
constexpr int BlockDescriptor = 6;  // the program waits on it for the tool

// The processes a program may have when --processes is not given and a
// cgroup counts them.
constexpr int DefaultProcesses = 16;

// The working directory of the box as the program sees it.
constexpr const char* BoxDirectory = "/box";

// The command that starts the program in the box: bubblewrap's arguments
// (the first one its path), or the program itself without a sandbox.
std::vector<std::string> BoxCommand(const Sandbox& sandbox, const BoxLayout& layout);

// The environment of the program: PATH and LANG only.
std::vector<std::string> BoxEnvironment();

}  // namespace grader::tool
