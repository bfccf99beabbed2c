// What a run leaves outside OUT while it lives: its scratch directory in
// /tmp (with the tmpfs mounts of its boxes) and its cgroups. Each run holds
// a lock on its scratch, and names it and its cgroups by its pid; a run
// that was killed leaves them, and the next run (or --check-sandbox)
// removes every one that no live lock holds.
#pragma once

#include <string>

#include "tool/sandbox/cgroup.h"

namespace grader::tool {

// A scratch directory of this process, /tmp/gradkit-<kind>-<pid>-XXXXXX,
// locked while it is held.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { Remove(); }

  // Removes it, mounts and all, and gives its lock back.
  void Remove();

  // Makes and locks it, mode `mode`; false when it cannot be.
  bool Make(const std::string& kind, unsigned mode);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes the scratch directories (and the mounts in them) and the cgroup
// parents of runs that have ended without removing them: those whose lock
// no one holds and whose process is gone.
void ReclaimLeftovers(const CgroupSystem& cgroups);

}  // namespace grader::tool
