// The kernel's control groups for the boxes: one group per test, with its
// memory and process limits, its processor time and processor, and killed as
// a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace grader::tool {

enum class CgroupKind { None, V1, V2 };

// Where this machine lets the tool make groups.
struct CgroupSystem {
  CgroupKind Kind = CgroupKind::None;
  std::string V2;                         // the tool's own cgroup2 group, its groups beneath
  std::string Memory, Pids, Cpu, Cpuset;  // the v1 controllers' directories
  std::string Parent;                     // the name of the tool's group in each
  bool Cpusets = false;                   // a cpuset per test pins its processor
  std::string Where;                      // what is used, in one line
  std::string Why;                        // when none can be used
};

// What the tool reads to find its groups: this process's own, or a made-up
// tree in the tests.
struct CgroupSources {
  std::string Mounts;      // the text of /proc/self/mounts
  std::string SelfCgroup;  // the text of /proc/self/cgroup
  bool Root = false;
  bool Systemd = false;  // systemd runs the machine and owns the hierarchy
  int Pid = 0;           // names the tool's groups
};

CgroupSources LiveCgroupSources();

// The path of the cgroup2 group in the text of /proc/PID/cgroup ("/" for the
// top), or empty when it names none.
std::string UnifiedGroupPath(const std::string& selfCgroup);

// Why the cgroup2 group `directory` cannot be the tool's own, or empty when
// it can: it must list memory and pids among its controllers and let this
// user write its cgroup.procs and cgroup.subtree_control; as root on a
// machine systemd runs it must be delegated (systemd marks such a group).
std::string V2Refusal(const std::string& directory, bool top, bool root, bool systemd);

// Takes the tool's own cgroup2 group where it may (moving the processes in
// it into a leaf of it, as a group with controllers for its children may
// hold none itself), else the writable v1 memory, pids and cpuacct
// hierarchies, else none. The v1 cpuset hierarchy, or cgroup2's cpuset
// controller where it is delegated, pins each test to its processor.
CgroupSystem FindCgroups(const CgroupSources& sources);
CgroupSystem FindCgroups();

const char* CgroupKindName(CgroupKind kind);

// The groups of one test (one per v1 controller, one in v2).
struct TestCgroup {
  std::vector<std::string> Directories;
  std::vector<std::string> JoinFiles;  // where a process writes itself to join
  std::uint64_t SampledPeak = 0;       // the most memory seen, where the kernel keeps no peak
};

// Makes the groups `name` under the tool's own parent group with the limits,
// on processor `cpu` where there are cpusets (none when -1).
bool CreateTestCgroup(const CgroupSystem& system, const std::string& name, std::uint64_t memory,
                      int processes, int cpu, TestCgroup& group, std::string& error);

struct CgroupUsage {
  double CpuSeconds = 0;
  std::uint64_t MemoryPeak = 0;
  std::uint64_t OomKills = 0;
  std::uint64_t ForksRefused = 0;  // times the process limit refused a new one
};

// Reads the group's counters; where the kernel keeps no memory peak (before
// Linux 5.19), the peak is the most of the memory in use seen by the reads.
CgroupUsage ReadCgroupUsage(const CgroupSystem& system, TestCgroup& group);

// Kills every process in the group until none is left.
void KillCgroup(const TestCgroup& group);

// Kills every process that `list` (the text of a cgroup.procs) names, until
// it names none.
void KillListed(const std::function<std::string()>& list);

// Removes the test's groups, and then the tool's parent groups when asked.
void RemoveCgroup(TestCgroup& group);
void RemoveCgroupParents(const CgroupSystem& system);

}  // namespace grader::tool
