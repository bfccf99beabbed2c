// The kernel's control groups for the boxes: one group per test, with its
// memory and process limits, its processor time, and killed as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grader::tool {

enum class CgroupKind { None, V1, V2 };

// Where this machine lets the tool make groups.
struct CgroupSystem {
  CgroupKind Kind = CgroupKind::None;
  std::string V2;                 // the cgroup2 directory with memory and pids
  std::string Memory, Pids, Cpu;  // the v1 controllers' directories
  std::string Why;                // when none can be used
};

// Finds the mounted hierarchies and takes v2 where its controllers hold
// memory and pids, else the writable v1 memory, pids and cpuacct, else none.
CgroupSystem FindCgroups();

const char* CgroupKindName(CgroupKind kind);

// The groups of one test (one per v1 controller, one in v2).
struct TestCgroup {
  std::vector<std::string> Directories;
  std::vector<std::string> JoinFiles;  // where a process writes itself to join
};

// Makes the groups `name` under the tool's own parent group with the limits.
bool CreateTestCgroup(const CgroupSystem& system, const std::string& name, std::uint64_t memory,
                      int processes, TestCgroup& group, std::string& error);

struct CgroupUsage {
  double CpuSeconds = 0;
  std::uint64_t MemoryPeak = 0;
  std::uint64_t OomKills = 0;
  std::uint64_t ForksRefused = 0;  // times the process limit refused a new one
};

CgroupUsage ReadCgroupUsage(const CgroupSystem& system, const TestCgroup& group);

// Kills every process in the group until none is left.
void KillCgroup(const TestCgroup& group);

// Removes the test's groups, and then the tool's parent groups when asked.
void RemoveCgroup(TestCgroup& group);
void RemoveCgroupParents(const CgroupSystem& system);

}  // namespace grader::tool
