// The CPUs this process may run on and the physical cores they belong to, so
// that a Slurm allocation, taskset or a cpuset bounds how many programs run
// at once and no two of them share a core while another core is idle.
#pragma once

#include <filesystem>
#include <vector>

namespace grader::tool {

inline constexpr const char* SystemCpuRoot = "/sys/devices/system/cpu";

// The CPUs of this process's affinity mask, ascending; empty when it cannot
// be read.
std::vector<int> AllowedCpus();

// `cpus` with the first of each physical core's CPUs first, in their order,
// then the rest (the cores' other hyperthreads). A core is the pair of
// `root`/cpuN/topology/physical_package_id and core_id; a CPU whose pair
// cannot be read is a core of its own.
std::vector<int> CoresFirst(const std::filesystem::path& root, const std::vector<int>& cpus);

// The physical cores among `cpus`, at least 1.
int PhysicalCores(const std::filesystem::path& root, const std::vector<int>& cpus);

// The physical cores among the CPUs this process may use: the default
// number of programs run at once.
int AllowedPhysicalCores();

}  // namespace grader::tool
