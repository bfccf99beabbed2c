/*
 * Finds a cgroup hierarchy the tool may use and handles each test's group in it, from creation to
 * removal. FindCgroups tries v2 first, then v1 for root, and fills the CgroupSystem that later
 * calls read; with kind None a test gets an empty group, on which those calls do nothing. For one
 * test the order is CreateTestCgroup, ReadCgroupUsage, KillCgroup, RemoveCgroup, with the
 * TestCgroup carrying the directories along. Usage has to be read before removal, as the counters
 * go with the directories, and RemoveCgroupParents works only once the test groups are gone.
 */
#include "tool/sandbox/cgroup.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "tool/system/held_process.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// The leaf of its own group that the tool moves the group's processes into.
constexpr const char* LeafName = "gradkit-leaf";
constexpr int MoveRounds = 100;

// A file that cannot be opened reads as empty text, and callers build on that: ReadCgroupUsage
// takes an empty memory.peak as a kernel without it.
std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteSmall(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << value;
  // The flush brings the write to the kernel now, so that a refused value shows in the stream's
  // state and not only after the return.
  out.flush();
  return static_cast<bool>(out);
}

// The number after `key` on its line in a "key value" file, or 0.
std::uint64_t KeyedValue(const std::string& text, const std::string& key) {
  // Names are compared whole: for key oom_kill, the lines "oom_kill_disable 0" and "oom_kill 3"
  // give 3.
  std::istringstream lines(text);
  std::string name;
  std::uint64_t value = 0;
  while (lines >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

std::uint64_t Number(const std::string& text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool Writable(const std::string& directory) {
  return !directory.empty() && ::access(directory.c_str(), W_OK) == 0;
}

bool MakeGroup(const std::string& directory, std::string& error) {
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    error = directory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Lists(const std::string& words, const std::string& word) {
  std::istringstream list(words);
  std::string each;
  while (list >> each) {
    if (each == word) return true;
  }
  return false;
}

// systemd marks a group it hands over (Delegate=yes) for root and for the
// group's user.
bool MarkedDelegated(const std::string& directory) {
  for (const char* name : {"trusted.delegate", "user.delegate"}) {
    char value[8] = {};
    const ssize_t size = ::getxattr(directory.c_str(), name, value, sizeof value - 1);
    if (size > 0 && value[0] == '1') return true;
  }
  return false;
}

// Moves every process of `group` into `leaf`, also those forked meanwhile.
bool MoveProcesses(const std::string& group, const std::string& leaf, std::string& error) {
  // Each round reads the list afresh, so a child forked during one round is caught in the next.
  // Only an empty list is success; a process that cannot be moved uses up the 100 rounds.
  for (int round = 0; round < MoveRounds; ++round) {
    std::istringstream pids(ReadSmall(group + "/cgroup.procs"));
    std::string pid;
    bool any = false;
    while (pids >> pid) {
      any = true;
      // One at a time: a process gone meanwhile fails only its own write.
      WriteSmall(leaf + "/cgroup.procs", pid);
    }
    if (!any) return true;
  }
  error = group + ": its processes cannot all be moved into " + LeafName;
  return false;
}

// Turns on the controllers for the children of `group`: memory and pids,
// and cpuset when asked; whether cpuset is on.
bool EnableControllers(const std::string& group, bool cpuset, bool& cpusetOn, std::string& error) {
  // Both go in one write, which the kernel takes whole or not at all.
  if (!WriteSmall(group + "/cgroup.subtree_control", "+memory +pids")) {
    error = group + ": memory and pids cannot be turned on for its groups";
    return false;
  }
  // A separate write, so that a refused cpuset costs only the pinning to a processor and not the
  // memory and pids limits.
  cpusetOn = cpuset && WriteSmall(group + "/cgroup.subtree_control", "+cpuset");
  return true;
}

// The tool's groups in its own cgroup2 group: the processes there into a
// leaf, then its parent group beside the leaf.
bool SetUpV2(CgroupSystem& system, const std::string& own, std::string& error) {
  const std::string leaf = own + "/" + LeafName;
  // The processes leave first: cgroup2 refuses to turn on the memory controller for the children
  // of a group, other than the top, that still holds processes.
  if (!MakeGroup(leaf, error) || !MoveProcesses(own, leaf, error)) return false;
  // cpuset only where it is delegated: the group's parent gave it.
  bool cpuset = Lists(ReadSmall(own + "/cgroup.controllers"), "cpuset");
  if (!EnableControllers(own, cpuset, cpuset, error)) return false;
  const std::string parent = own + "/" + system.Parent;
  if (!MakeGroup(parent, error)) return false;
  // Controllers are passed down one level at a time, so the tool's parent group must turn them on
  // again for the test groups below it. cpuset is asked for only if the level above granted it.
  if (!EnableControllers(parent, cpuset, cpuset, error)) {
    ::rmdir(parent.c_str());
    return false;
  }
  system.Kind = CgroupKind::V2;
  system.V2 = own;
  system.Cpusets = cpuset;
  return true;
}

// The v1 cpuset group of the tool: a new cpuset has no processors and
// memory nodes until given its parent's.
bool SetUpV1Cpuset(const CgroupSystem& system) {
  if (!Writable(system.Cpuset)) return false;
  const std::string parent = system.Cpuset + "/" + system.Parent;
  std::string error;
  if (!MakeGroup(parent, error)) return false;
  for (const char* file : {"/cpuset.cpus", "/cpuset.mems"}) {
    std::string value = ReadSmall(system.Cpuset + file);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (value.empty() || !WriteSmall(parent + file, value)) {
      ::rmdir(parent.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

const char* CgroupKindName(CgroupKind kind) {
  switch (kind) {
    case CgroupKind::V2:
      return "v2";
    case CgroupKind::V1:
      return "v1";
    case CgroupKind::None:
      break;
  }
  return "none";
}

CgroupSources LiveCgroupSources() {
  CgroupSources sources;
  sources.Mounts = ReadSmall("/proc/self/mounts");
  sources.SelfCgroup = ReadSmall("/proc/self/cgroup");
  sources.Root = ::geteuid() == 0;
  sources.Systemd = ::access("/run/systemd/system", F_OK) == 0;
  sources.Pid = ::getpid();
  return sources;
}

// "0::/a.slice/b.scope" gives "/a.slice/b.scope"; the v1 lines, such as "5:memory:/a", are passed
// over. Empty means that no v2 group can be used.
std::string UnifiedGroupPath(const std::string& selfCgroup) {
  std::istringstream lines(selfCgroup);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    std::string path = line.substr(3);
    // A group removed while its processes were in it.
    const std::string deleted = " (deleted)";
    if (path.ends_with(deleted)) return {};
    return path.empty() || path[0] != '/' ? std::string() : path;
  }
  return {};
}

// Only looks and changes nothing; an empty result means that no obstacle was found. Otherwise the
// first obstacle met is the one reported.
std::string V2Refusal(const std::string& directory, bool top, bool root, bool systemd) {
  if (top) {
    return "the tool's cgroup is the top of the hierarchy, where it makes no groups (run it under "
           "systemd-run --scope -p Delegate=yes)";
  }
  const std::string controllers = ReadSmall(directory + "/cgroup.controllers");
  if (!Lists(controllers, "memory") || !Lists(controllers, "pids")) {
    return directory + " has no memory and pids controllers (it has: " +
           (controllers.empty() ? std::string("none")
                                : controllers.substr(0, controllers.find('\n'))) +
           ")";
  }
  // Moving a process needs write access to cgroup.procs of the common ancestor, and
  // EnableControllers writes cgroup.subtree_control.
  if (::access((directory + "/cgroup.procs").c_str(), W_OK) != 0 ||
      ::access((directory + "/cgroup.subtree_control").c_str(), W_OK) != 0) {
    return directory + " is not delegated to this user (run gradkit under systemd-run " +
           (root ? "" : "--user ") + "--scope -p Delegate=yes)";
  }
  // Root passes the access checks above whoever manages the group, so only the mark can tell a
  // delegated group from one that systemd keeps.
  if (root && systemd && !MarkedDelegated(directory)) {
    return directory +
           " is systemd's, not delegated (run gradkit under systemd-run --scope -p "
           "Delegate=yes)";
  }
  return {};
}

CgroupSystem FindCgroups() {
  return FindCgroups(LiveCgroupSources());
}

CgroupSystem FindCgroups(const CgroupSources& sources) {
  CgroupSystem system;
  system.Parent = "gradkit-" + std::to_string(sources.Pid);
  std::istringstream mounts(sources.Mounts);
  std::string device, point, type, options, rest;
  std::string v2;
  // The getline takes the two numbers that end a mounts line, so that the next round starts at a
  // device.
  while (mounts >> device >> point >> type >> options && std::getline(mounts, rest)) {
    if (type == "cgroup2") v2 = point;
    if (type != "cgroup") continue;
    std::istringstream list(options);
    std::string option;
    // One v1 mount can carry several controllers: options "rw,cpu,cpuacct" set Cpu from the whole
    // word cpuacct, and cpu alone sets nothing.
    while (std::getline(list, option, ',')) {
      if (option == "memory") system.Memory = point;
      if (option == "pids") system.Pids = point;
      if (option == "cpuacct") system.Cpu = point;
      if (option == "cpuset") system.Cpuset = point;
    }
  }
  std::string v2Why;
  const std::string path = UnifiedGroupPath(sources.SelfCgroup);
  if (!v2.empty() && !path.empty()) {
    std::string own = path == "/" ? v2 : v2 + path;
    // Started from a leaf that an earlier run made: its group is the tool's
    // own, so that runs started from runs do not nest ever deeper.
    const std::string fromLeaf = std::string("/") + LeafName;
    // With v2 at /sys/fs/cgroup, path /a/gradkit-leaf gives /sys/fs/cgroup/a. A leaf right below
    // the mount is kept, since cutting it would leave the top, which V2Refusal turns down.
    if (own.ends_with(fromLeaf) && path != fromLeaf) own.resize(own.size() - fromLeaf.size());
    v2Why = V2Refusal(own, own == v2, sources.Root, sources.Systemd);
    if (v2Why.empty() && SetUpV2(system, own, v2Why)) {
      system.Where = "v2 in " + own + (system.Cpusets ? ", with cpusets" : "");
      return system;
    }
    system.Kind = CgroupKind::None;
  }
  if (sources.Root && Writable(system.Memory) && Writable(system.Pids) && Writable(system.Cpu)) {
    std::string error;
    bool made = true;
    for (const std::string* root : {&system.Memory, &system.Pids, &system.Cpu}) {
      made = made && MakeGroup(*root + "/" + system.Parent, error);
    }
    if (made) {
      system.Kind = CgroupKind::V1;
      system.Cpusets = SetUpV1Cpuset(system);
      system.Where = "v1 in " + system.Memory + ", " + system.Pids + " and " + system.Cpu +
                     (system.Cpusets ? ", with cpusets in " + system.Cpuset : "");
      return system;
    }
    RemoveCgroupParents(system);
    system.Why = error;
    return system;
  }
  system.Why = !v2Why.empty()
                   ? v2Why
                   : "no cgroup hierarchy with memory, pids and processor accounting is writable";
  return system;
}

// With kind None the group stays empty and the result is true, as that is no error. A failure can
// leave directories behind, all listed in group, so RemoveCgroup is due after it too.
bool CreateTestCgroup(const CgroupSystem& system, const std::string& name, std::uint64_t memory,
                      int processes, int cpu, TestCgroup& group, std::string& error) {
  group = {};
  const std::string parent = "/" + system.Parent + "/" + name;
  const bool pinned = system.Cpusets && cpu >= 0;
  if (system.Kind == CgroupKind::V2) {
    const std::string directory = system.V2 + parent;
    if (!MakeGroup(directory, error)) return false;
    group.Directories.push_back(directory);
    if (!WriteSmall(directory + "/memory.max", std::to_string(memory)) ||
        !WriteSmall(directory + "/pids.max", std::to_string(processes)) ||
        (pinned && !WriteSmall(directory + "/cpuset.cpus", std::to_string(cpu)))) {
      error = directory + ": the limits cannot be set";
      return false;
    }
    // The result is not checked: the file is absent where the kernel does not account swap.
    WriteSmall(directory + "/memory.swap.max", "0");
    group.JoinFiles.push_back(directory + "/cgroup.procs");
    return true;
  }
  if (system.Kind != CgroupKind::V1) return true;
  // This order fixes the indices that ReadCgroupUsage relies on: 0 memory, 1 pids, 2 processor
  // time; the cpuset directory comes after them. Where two controllers share one mount, the second
  // MakeGroup finds the directory there already and it is listed twice, which RemoveCgroup
  // tolerates.
  for (const std::string* root : {&system.Memory, &system.Pids, &system.Cpu}) {
    const std::string directory = *root + parent;
    if (!MakeGroup(directory, error)) return false;
    group.Directories.push_back(directory);
    group.JoinFiles.push_back(directory + "/cgroup.procs");
  }
  const std::string& memoryGroup = group.Directories[0];
  if (!WriteSmall(memoryGroup + "/memory.limit_in_bytes", std::to_string(memory)) ||
      !WriteSmall(group.Directories[1] + "/pids.max", std::to_string(processes))) {
    error = memoryGroup + ": the limits cannot be set";
    return false;
  }
  // Where swap is accounted, memory and swap together stay within the limit.
  if (fs::exists(memoryGroup + "/memory.memsw.limit_in_bytes")) {
    // The kernel keeps the plain limit no higher than this combined one, so the plain one has to
    // be set first.
    WriteSmall(memoryGroup + "/memory.memsw.limit_in_bytes", std::to_string(memory));
  }
  if (pinned) {
    const std::string directory = system.Cpuset + parent;
    if (!MakeGroup(directory, error)) return false;
    group.Directories.push_back(directory);
    std::string mems = ReadSmall(system.Cpuset + "/" + system.Parent + "/cpuset.mems");
    if (!mems.empty() && mems.back() == '\n') mems.pop_back();
    if (!WriteSmall(directory + "/cpuset.cpus", std::to_string(cpu)) ||
        !WriteSmall(directory + "/cpuset.mems", mems)) {
      error = directory + ": the processor cannot be set";
      return false;
    }
    group.JoinFiles.push_back(directory + "/cgroup.procs");
  }
  return true;
}

CgroupUsage ReadCgroupUsage(const CgroupSystem& system, TestCgroup& group) {
  CgroupUsage usage;
  if (group.Directories.empty()) return usage;
  if (system.Kind == CgroupKind::V2) {
    const std::string& directory = group.Directories[0];
    usage.CpuSeconds =
        static_cast<double>(KeyedValue(ReadSmall(directory + "/cpu.stat"), "usage_usec")) / 1e6;
    const std::string peak = ReadSmall(directory + "/memory.peak");
    if (!peak.empty()) {
      usage.MemoryPeak = Number(peak);
    } else {
      // Without memory.peak the peak is the highest value seen at any call: readings of 5000, 9000
      // and 4000 give 9000. A rise between two calls goes unseen, so the figure gets closer the
      // more often this is called during the run.
      group.SampledPeak =
          std::max(group.SampledPeak, Number(ReadSmall(directory + "/memory.current")));
      usage.MemoryPeak = group.SampledPeak;
    }
    usage.OomKills = KeyedValue(ReadSmall(directory + "/memory.events"), "oom_kill");
    usage.ForksRefused = KeyedValue(ReadSmall(directory + "/pids.events"), "max");
    return usage;
  }
  usage.MemoryPeak = Number(ReadSmall(group.Directories[0] + "/memory.max_usage_in_bytes"));
  usage.OomKills = KeyedValue(ReadSmall(group.Directories[0] + "/memory.oom_control"), "oom_kill");
  usage.ForksRefused = KeyedValue(ReadSmall(group.Directories[1] + "/pids.events"), "max");
  usage.CpuSeconds =
      static_cast<double>(Number(ReadSmall(group.Directories[2] + "/cpuacct.usage"))) / 1e9;
  return usage;
}

void KillCgroup(const TestCgroup& group) {
  if (group.Directories.empty()) return;
  // Under v1 one directory is enough if the processes joined through all JoinFiles, as each then
  // lists the same ones.
  const std::string& directory = group.Directories.back();
  // cgroup2 (Linux 5.14 on) kills the whole group at once, also processes
  // forked while it does; the loop below then only waits.
  const std::string kill = directory + "/cgroup.kill";
  if (::access(kill.c_str(), W_OK) == 0) WriteSmall(kill, "1");
  const std::string procs = directory + "/cgroup.procs";
  KillListed([&] { return ReadSmall(procs); });
}

void KillListed(const std::function<std::string()>& list) {
  const auto listed = [&] {
    std::set<pid_t> pids;
    std::istringstream text(list());
    for (pid_t pid = 0; text >> pid;) pids.insert(pid);
    return pids;
  };
  // The bound keeps an unkillable process from holding the tool for ever: 1000 rounds with 2 ms
  // sleeps are at least 2 s, after which it returns with processes still listed.
  for (int round = 0; round < 1000; ++round) {
    const std::set<pid_t> seen = listed();
    if (seen.empty()) return;
    // Each process is held before it is signalled, and signalled only when
    // the list still names it once held: a pid that its process left and
    // another process outside the group took meanwhile is never signalled.
    std::vector<std::pair<pid_t, HeldProcess>> held;
    for (const pid_t pid : seen) {
      HeldProcess process;
      if (HoldProcess(pid, process)) held.emplace_back(pid, process);
    }
    const std::set<pid_t> still = listed();
    for (auto& [pid, process] : held) {
      if (still.count(pid) != 0) SignalHeld(process, SIGKILL);
      ReleaseHeld(process);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void RemoveCgroup(TestCgroup& group) {
  // Up to 500 tries 2 ms apart, about 1 s for a directory; an error other than EBUSY ends them at
  // once. The list is cleared even when a directory stays.
  for (const std::string& directory : group.Directories) {
    // An exiting process may leave the group a moment after it is killed.
    for (int attempt = 0; attempt < 500 && ::rmdir(directory.c_str()) != 0 && errno == EBUSY;
         ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  group = {};
}

void RemoveCgroupParents(const CgroupSystem& system) {
  if (system.Parent.empty()) return;
  for (const std::string* root :
       {&system.V2, &system.Memory, &system.Pids, &system.Cpu, &system.Cpuset}) {
    // rmdir takes only a group without child groups, so one still in use stays. The gradkit-leaf
    // group is left alone, as the tool's own processes were moved into it.
    if (!root->empty()) ::rmdir((*root + "/" + system.Parent).c_str());
  }
}

}  // namespace grader::tool
