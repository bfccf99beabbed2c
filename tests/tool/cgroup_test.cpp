// Where the runner makes its cgroups, on a made-up cgroup2 tree in a
// temporary directory: the tool's own group from /proc/self/cgroup, whether
// it is delegated, the leaf its processes move into, and the counters it
// reads. The kernel's own tree is tried by scripts/run-vm.
#include "tool/sandbox/cgroup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;
using grader::testing::Entries;
using grader::testing::TempTree;

TEST(UnifiedGroupPath, TakesTheLineOfTheUnifiedHierarchyOnly) {
  const struct {
    const char* Text;
    const char* Path;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/run-u5.scope\n",
       "/user.slice/user-1000.slice/user@1000.service/app.slice/run-u5.scope"},
      {"12:pids:/user.slice\n4:memory:/a\n1:name=systemd:/user.slice/x\n0::/user.slice/x\n",
       "/user.slice/x"},
      {"4:memory:/process_api/1\n1:name=systemd:/\n", ""},  // v1 only
      {"1:name=systemd:/0::/x\n", ""},
      {"0::/\n", "/"},
      {"0::/gone (deleted)\n", ""},
      {"0::\n", ""},
      {"", ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(UnifiedGroupPath(test.Text), test.Path) << test.Text;
  }
}

// A cgroup2 tree mounted at tree/cg, the tool in cg/a/b.
class FakeCgroups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the made-up tree's trusted attribute needs root";
    Group("a/b", "cpuset cpu memory pids");
    ASSERT_EQ(::setxattr(Cg("a/b").c_str(), "trusted.delegate", "1", 1, 0), 0)
        << "a temporary directory without trusted attributes";
    sources_.Mounts =
        "cgroup2 " + (tree_.Root() / "cg").string() + " cgroup2 rw,nosuid,nodev 0 0\n";
    sources_.SelfCgroup = "0::/a/b\n";
    sources_.Root = true;
    sources_.Systemd = true;
    sources_.Pid = 77;
  }

  fs::path Cg(const std::string& path) const { return tree_.Root() / "cg" / path; }

  void Group(const std::string& path, const std::string& controllers) {
    for (const char* file : {"cgroup.procs", "cgroup.subtree_control"}) {
      tree_.Write(fs::path("cg") / path / file, "");
    }
    tree_.Write(fs::path("cg") / path / "cgroup.controllers", controllers + "\n");
  }

  TempTree tree_;
  CgroupSources sources_;
};

TEST_F(FakeCgroups, MakesItsGroupsBesideALeafOfItsOwnDelegatedGroup) {
  tree_.Write("cg/a/b/cgroup.procs", "");
  const CgroupSystem system = FindCgroups(sources_);
  ASSERT_EQ(system.Kind, CgroupKind::V2) << system.Why;
  EXPECT_EQ(system.V2, Cg("a/b").string());
  EXPECT_TRUE(fs::is_directory(Cg("a/b/gradkit-leaf")));
  EXPECT_TRUE(fs::is_directory(Cg("a/b/gradkit-77")));
  EXPECT_TRUE(system.Cpusets);
  // Nothing at the hierarchy's top, nor above the tool's own group.
  EXPECT_EQ(Entries(Cg("")), (std::set<std::string>{"a"}));
  EXPECT_EQ(Entries(Cg("a")), (std::set<std::string>{"b"}));

  TestCgroup group;
  std::string error;
  ASSERT_TRUE(CreateTestCgroup(system, "slot-0", 256 << 20, 18, 3, group, error)) << error;
  const fs::path test = Cg("a/b/gradkit-77/slot-0");
  EXPECT_EQ(tree_.Read(test / "memory.max"), std::to_string(256 << 20));
  EXPECT_EQ(tree_.Read(test / "memory.swap.max"), "0");
  EXPECT_EQ(tree_.Read(test / "pids.max"), "18");
  EXPECT_EQ(tree_.Read(test / "cpuset.cpus"), "3");
  EXPECT_EQ(group.JoinFiles, std::vector<std::string>{(test / "cgroup.procs").string()});
}

TEST_F(FakeCgroups, RefusesGroupsItMayNotTake) {
  const struct {
    const char* What;
    std::string SelfCgroup;
    bool Root, Systemd, Marked;
    std::string Controllers;
    const char* Why;
  } cases[] = {
      {"the top", "0::/\n", true, false, true, "cpuset cpu memory pids", "top of the hierarchy"},
      {"systemd's own, as root", "0::/a/b\n", true, true, false, "memory pids",
       "not delegated (run gradkit under systemd-run --scope -p Delegate=yes)"},
      {"no pids controller", "0::/a/b\n", true, true, true, "cpu memory", "no memory and pids"},
      {"no memory controller", "0::/a/b\n", false, true, true, "cpu pids", "no memory and pids"},
  };
  for (const auto& test : cases) {
    TempTree tree;
    const fs::path cg = tree.Root() / "cg";
    for (const char* file : {"cgroup.procs", "cgroup.subtree_control"})
      tree.Write("cg/a/b/" + std::string(file), "");
    tree.Write("cg/a/b/cgroup.controllers", test.Controllers);
    tree.Write("cg/cgroup.controllers", test.Controllers);
    if (test.Marked) ::setxattr((cg / "a/b").c_str(), "trusted.delegate", "1", 1, 0);
    CgroupSources sources = sources_;
    sources.Mounts = "cgroup2 " + cg.string() + " cgroup2 rw 0 0\n";
    sources.SelfCgroup = test.SelfCgroup;
    sources.Root = test.Root;
    sources.Systemd = test.Systemd;
    const CgroupSystem system = FindCgroups(sources);
    EXPECT_EQ(system.Kind, CgroupKind::None) << test.What;
    EXPECT_NE(system.Why.find(test.Why), std::string::npos) << test.What << ": " << system.Why;
    EXPECT_EQ(Entries(cg), (std::set<std::string>{"a", "cgroup.controllers"})) << test.What;
    EXPECT_EQ(Entries(cg / "a/b"), (std::set<std::string>{"cgroup.controllers", "cgroup.procs",
                                                          "cgroup.subtree_control"}))
        << test.What;
  }
}

// Where systemd does not run the machine (a container, say), a writable
// group of the tool's own is its to use.
TEST_F(FakeCgroups, TakesAnUnmarkedGroupWithoutSystemd) {
  ASSERT_EQ(::removexattr(Cg("a/b").c_str(), "trusted.delegate"), 0);
  sources_.Systemd = false;
  EXPECT_EQ(FindCgroups(sources_).Kind, CgroupKind::V2);
}

// A run started from an earlier run's leaf (a test harness, GNU parallel)
// uses the same group, not a leaf in the leaf.
TEST_F(FakeCgroups, ARunStartedFromTheLeafUsesTheSameGroup) {
  Group("a/b/gradkit-leaf", "cpuset cpu memory pids");
  sources_.SelfCgroup = "0::/a/b/gradkit-leaf\n";
  const CgroupSystem system = FindCgroups(sources_);
  ASSERT_EQ(system.Kind, CgroupKind::V2) << system.Why;
  EXPECT_EQ(system.V2, Cg("a/b").string());
  EXPECT_FALSE(fs::exists(Cg("a/b/gradkit-leaf/gradkit-leaf")));
  EXPECT_TRUE(fs::is_directory(Cg("a/b/gradkit-77")));
}

// Processes that stay in the group (here a file that always lists one)
// would break the rule that a group with controllers for its children holds
// no process: the group is not used.
TEST_F(FakeCgroups, AGroupWhoseProcessesCannotMoveIsNotUsed) {
  tree_.Write("cg/a/b/cgroup.procs", "123\n");
  const CgroupSystem system = FindCgroups(sources_);
  EXPECT_EQ(system.Kind, CgroupKind::None);
  EXPECT_NE(system.Why.find("cannot all be moved"), std::string::npos) << system.Why;
  EXPECT_FALSE(fs::exists(Cg("a/b/gradkit-77")));
}

TEST_F(FakeCgroups, WithoutTheCpusetControllerNoTestIsPinnedByIt) {
  Group("a/b", "cpu memory pids");
  const CgroupSystem system = FindCgroups(sources_);
  ASSERT_EQ(system.Kind, CgroupKind::V2) << system.Why;
  EXPECT_FALSE(system.Cpusets);
  TestCgroup group;
  std::string error;
  ASSERT_TRUE(CreateTestCgroup(system, "slot-1", 1 << 20, 4, 1, group, error)) << error;
  EXPECT_FALSE(fs::exists(Cg("a/b/gradkit-77/slot-1/cpuset.cpus")));
}

TEST_F(FakeCgroups, ReadsTheTestsCounters) {
  CgroupSystem system = FindCgroups(sources_);
  ASSERT_EQ(system.Kind, CgroupKind::V2) << system.Why;
  TestCgroup group;
  std::string error;
  ASSERT_TRUE(CreateTestCgroup(system, "slot-0", 1 << 20, 4, -1, group, error)) << error;
  const fs::path test = fs::path("cg/a/b/gradkit-77/slot-0");
  tree_.Write(test / "cpu.stat", "usage_usec 1500000\nuser_usec 1000000\nsystem_usec 500000\n");
  tree_.Write(test / "memory.events", "low 0\nhigh 0\nmax 7\noom 2\noom_kill 1\n");
  tree_.Write(test / "pids.events", "max 3\n");
  tree_.Write(test / "memory.peak", "9000\n");
  tree_.Write(test / "memory.current", "100\n");
  const CgroupUsage usage = ReadCgroupUsage(system, group);
  EXPECT_DOUBLE_EQ(usage.CpuSeconds, 1.5);
  EXPECT_EQ(usage.OomKills, 1u);
  EXPECT_EQ(usage.ForksRefused, 3u);
  EXPECT_EQ(usage.MemoryPeak, 9000u);

  // Before Linux 5.19 there is no memory.peak: the most seen is the peak.
  fs::remove(tree_.Root() / test / "memory.peak");
  for (const auto& [current, peak] : {std::pair{"300\n", 300u}, {"200\n", 300u}, {"500\n", 500u}}) {
    tree_.Write(test / "memory.current", current);
    EXPECT_EQ(ReadCgroupUsage(system, group).MemoryPeak, peak) << current;
  }
}

TEST_F(FakeCgroups, KillsTheGroupAtOnceWhereTheKernelCan) {
  const CgroupSystem system = FindCgroups(sources_);
  ASSERT_EQ(system.Kind, CgroupKind::V2) << system.Why;
  TestCgroup group;
  std::string error;
  ASSERT_TRUE(CreateTestCgroup(system, "slot-0", 1 << 20, 4, -1, group, error)) << error;
  tree_.Write("cg/a/b/gradkit-77/slot-0/cgroup.kill", "");
  tree_.Write("cg/a/b/gradkit-77/slot-0/cgroup.procs", "");
  KillCgroup(group);
  EXPECT_EQ(tree_.Read("cg/a/b/gradkit-77/slot-0/cgroup.kill"), "1");
}

// A process is signalled only when the list names it both before and after
// it is held: the first list may name a pid that its process left and a
// process outside the group took.
TEST(KillListed, SignalsOnlyAProcessStillListedOnceHeld) {
  for (const bool stillListed : {false, true}) {
    const pid_t outsider = ::fork();
    if (outsider == 0) {
      ::pause();
      ::_exit(0);
    }
    ASSERT_GT(outsider, 0);
    const std::string pid = std::to_string(outsider) + "\n";
    const std::vector<std::string> lists = {pid, stillListed ? pid : "", ""};
    std::size_t read = 0;
    KillListed([&] { return read < lists.size() ? lists[read++] : std::string(); });
    EXPECT_EQ(read, lists.size());
    // Ended by SIGTERM where it was left alone: a SIGKILL sent before
    // decides how it ends.
    ::kill(outsider, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(outsider, &status, 0), outsider);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), stillListed ? SIGKILL : SIGTERM)
        << (stillListed ? "a listed process was not signalled"
                        : "a process that the list no longer named was signalled");
  }
}

}  // namespace
}  // namespace grader::tool
