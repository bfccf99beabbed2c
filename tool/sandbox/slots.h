// The slots that programs run in: each its own user, processor and scratch
// directory, held by a lock across processes so that runs started at the same
// time never share one.
#pragma once

#include <string>
#include <vector>

#include "tool/sandbox/sandbox.h"

namespace grader::tool {

struct Slot {
  int Index = -1;
  unsigned Uid = 0;
  int Cpu = -1;
  int Lock = -1;
  std::string Scratch;
};

// Where the slots' locks are: a directory only this user owns.
std::string LockDirectory();
bool UsableLockDirectory(const std::string& directory);

// The processors the tool may run on, the first of each physical core first,
// so that slot i sits on a core of its own while there are cores to spare.
std::vector<int> UsableCpus();

// Takes the first free slot, skipping user ids that /etc/passwd names.
bool AcquireSlot(const std::string& lockDir, const Sandbox& sandbox, const std::vector<int>& cpus,
                 Slot& slot);

// Gives the slot's lock back.
void ReleaseSlot(Slot& slot);

}  // namespace grader::tool
