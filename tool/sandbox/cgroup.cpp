#include "tool/sandbox/cgroup.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

std::string ParentName() {
  return "gradkit-" + std::to_string(::getpid());
}

std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteSmall(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << value;
  out.flush();
  return static_cast<bool>(out);
}

// The number after `key` on its line in a "key value" file, or 0.
std::uint64_t KeyedValue(const std::string& text, const std::string& key) {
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

CgroupSystem FindCgroups() {
  CgroupSystem system;
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, options, rest;
  std::string v2;
  while (mounts >> device >> point >> type >> options && std::getline(mounts, rest)) {
    if (type == "cgroup2") v2 = point;
    if (type != "cgroup") continue;
    std::istringstream list(options);
    std::string option;
    while (std::getline(list, option, ',')) {
      if (option == "memory") system.Memory = point;
      if (option == "pids") system.Pids = point;
      if (option == "cpuacct") system.Cpu = point;
    }
  }
  if (!v2.empty() && Writable(v2)) {
    const std::string controllers = ReadSmall(v2 + "/cgroup.controllers");
    std::istringstream words(controllers);
    bool memory = false, pids = false;
    std::string word;
    while (words >> word) {
      memory = memory || word == "memory";
      pids = pids || word == "pids";
    }
    if (memory && pids) {
      system.Kind = CgroupKind::V2;
      system.V2 = v2;
      const std::string parent = v2 + "/" + ParentName();
      std::string error;
      if (MakeGroup(parent, error) &&
          WriteSmall(parent + "/cgroup.subtree_control", "+memory +pids")) {
        return system;
      }
      ::rmdir(parent.c_str());
      system.Kind = CgroupKind::None;
    }
  }
  if (Writable(system.Memory) && Writable(system.Pids) && Writable(system.Cpu)) {
    std::string error;
    bool made = true;
    for (const std::string* root : {&system.Memory, &system.Pids, &system.Cpu}) {
      made = made && MakeGroup(*root + "/" + ParentName(), error);
    }
    if (made) {
      system.Kind = CgroupKind::V1;
      return system;
    }
    RemoveCgroupParents(system);
    system.Why = error;
    return system;
  }
  system.Why = "no cgroup hierarchy with memory, pids and processor accounting is writable";
  return system;
}

bool CreateTestCgroup(const CgroupSystem& system, const std::string& name, std::uint64_t memory,
                      int processes, TestCgroup& group, std::string& error) {
  group = {};
  const std::string parent = "/" + ParentName() + "/" + name;
  if (system.Kind == CgroupKind::V2) {
    const std::string directory = system.V2 + parent;
    if (!MakeGroup(directory, error)) return false;
    group.Directories.push_back(directory);
    if (!WriteSmall(directory + "/memory.max", std::to_string(memory)) ||
        !WriteSmall(directory + "/pids.max", std::to_string(processes))) {
      error = directory + ": the limits cannot be set";
      return false;
    }
    WriteSmall(directory + "/memory.swap.max", "0");
    group.JoinFiles.push_back(directory + "/cgroup.procs");
    return true;
  }
  if (system.Kind != CgroupKind::V1) return true;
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
    WriteSmall(memoryGroup + "/memory.memsw.limit_in_bytes", std::to_string(memory));
  }
  return true;
}

CgroupUsage ReadCgroupUsage(const CgroupSystem& system, const TestCgroup& group) {
  CgroupUsage usage;
  if (group.Directories.empty()) return usage;
  if (system.Kind == CgroupKind::V2) {
    const std::string& directory = group.Directories[0];
    usage.CpuSeconds =
        static_cast<double>(KeyedValue(ReadSmall(directory + "/cpu.stat"), "usage_usec")) / 1e6;
    usage.MemoryPeak = Number(ReadSmall(directory + "/memory.peak"));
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
  const std::string procs = group.Directories.back() + "/cgroup.procs";
  for (int round = 0; round < 1000; ++round) {
    std::istringstream pids(ReadSmall(procs));
    bool any = false;
    int pid = 0;
    while (pids >> pid) {
      ::kill(pid, SIGKILL);
      any = true;
    }
    if (!any) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void RemoveCgroup(TestCgroup& group) {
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
  for (const std::string* root : {&system.V2, &system.Memory, &system.Pids, &system.Cpu}) {
    if (!root->empty()) ::rmdir((*root + "/" + ParentName()).c_str());
  }
}

}  // namespace grader::tool
