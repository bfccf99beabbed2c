/*
 * Reads the process's CPU mask and groups CPUs by the physical core that the topology files under
 * a root directory name. CoreOf gives the key that both the ordering and the count put in a set,
 * so CPUs with equal keys are taken as hyperthreads of one core.
 */
#include "tool/system/cpu_topology.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace grader::tool {
namespace {

std::optional<long> Number(const std::filesystem::path& file) {
  std::ifstream in(file);
  long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The core of `cpu`: its package and core id, or the CPU alone (a package
// id no real one has) when its topology is not there.
std::pair<long, long> CoreOf(const std::filesystem::path& root, int cpu) {
  const std::filesystem::path topology = root / ("cpu" + std::to_string(cpu)) / "topology";
  const auto package = Number(topology / "physical_package_id");
  const auto core = Number(topology / "core_id");
  // The stand-alone key is negative and differs from CPU to CPU: CPU 0 gives -1, CPU 3 gives -4.
  if (!package || !core) return {-1 - static_cast<long>(cpu), 0};
  return {*package, *core};
}

}  // namespace

std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

std::vector<int> CoresFirst(const std::filesystem::path& root, const std::vector<int>& cpus) {
  std::vector<int> first;
  std::vector<int> rest;
  std::set<std::pair<long, long>> seen;
  // With 0 and 1 on one core and 2 and 3 on another, 0 1 2 3 becomes 0 2 1 3.
  for (const int cpu : cpus) {
    (seen.insert(CoreOf(root, cpu)).second ? first : rest).push_back(cpu);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

int PhysicalCores(const std::filesystem::path& root, const std::vector<int>& cpus) {
  std::set<std::pair<long, long>> cores;
  for (const int cpu : cpus) cores.insert(CoreOf(root, cpu));
  // An empty list, as after a failed mask read, still counts as one core.
  return std::max(1, static_cast<int>(cores.size()));
}

int AllowedPhysicalCores() {
  return PhysicalCores(SystemCpuRoot, AllowedCpus());
}

}  // namespace grader::tool
