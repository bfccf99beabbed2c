// The cores gradkit counts and pins to, read from a made-up CPU tree in the
// form of /sys/devices/system/cpu: hyperthreads of one core, cores of
// several packages, a CPU without its topology, and a mask of some CPUs.
#include "tool/system/cpu_topology.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;
using grader::testing::TempTree;
using grader::testing::WriteBytes;

struct Cpu {
  int Number;
  int Package;  // -1: no topology directory at all
  int Core;
};

struct Case {
  const char* Name;
  std::vector<Cpu> Cpus;
  std::vector<int> Allowed;
  int Cores;
  std::vector<int> Order;
};

fs::path MakeTree(const TempTree& tree, const std::vector<Cpu>& cpus) {
  const fs::path root = tree.Root() / "cpu";
  for (const Cpu& cpu : cpus) {
    const fs::path dir = root / ("cpu" + std::to_string(cpu.Number));
    fs::create_directories(dir);
    if (cpu.Package < 0) continue;
    WriteBytes(dir / "topology" / "physical_package_id", std::to_string(cpu.Package) + "\n");
    WriteBytes(dir / "topology" / "core_id", std::to_string(cpu.Core) + "\n");
  }
  return root;
}

TEST(CpuTopology, CountsAndOrdersThePhysicalCoresOfTheAllowedCpus) {
  const std::vector<Case> cases = {
      {"no hyperthreads", {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}, {0, 1, 2}, 3, {0, 1, 2}},
      // The usual numbering: the second hyperthreads after all the first ones.
      {"siblings apart",
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}},
       {0, 1, 2, 3},
       2,
       {0, 1, 2, 3}},
      {"siblings side by side",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}},
       {0, 1, 2, 3},
       2,
       {0, 2, 1, 3}},
      {"same core ids in two packages",
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}},
       {0, 1, 2, 3},
       2,
       {0, 1, 2, 3}},
      {"a mask of one core's two threads",
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}},
       {1, 3},
       1,
       {1, 3}},
      {"a mask of one CPU", {{0, 0, 0}, {1, 0, 1}}, {1}, 1, {1}},
      {"no topology: each CPU a core",
       {{0, -1, 0}, {1, -1, 0}, {2, 0, 0}},
       {0, 1, 2},
       3,
       {0, 1, 2}},
      {"an empty mask still runs one", {{0, 0, 0}}, {}, 1, {}},
  };
  for (const Case& c : cases) {
    const TempTree tree;
    const fs::path root = MakeTree(tree, c.Cpus);
    EXPECT_EQ(PhysicalCores(root, c.Allowed), c.Cores) << c.Name;
    EXPECT_EQ(CoresFirst(root, c.Allowed), c.Order) << c.Name;
  }
}

TEST(CpuTopology, TheAllowedCpusAreThisProcesssMask) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(static_cast<int>(AllowedCpus().size()), CPU_COUNT(&mask));
  EXPECT_GE(AllowedPhysicalCores(), 1);
  EXPECT_LE(AllowedPhysicalCores(), CPU_COUNT(&mask));
}

}  // namespace
}  // namespace grader::tool
