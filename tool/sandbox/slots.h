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

// Where the slots' locks are: a directory only this user owns, the first of
// its usual places that is (another user's, or one open to others, is
// passed over), else one made afresh; empty only when /tmp takes none.
std::string LockDirectory();
bool UsableLockDirectory(const std::string& directory);

// The mode of the run's scratch directory: as root with the box passable
// (0711) to the slots' users, whose own directories are closed; otherwise
// the caller's alone (0700).
unsigned ScratchBaseMode(const Sandbox& sandbox);

// The slot's own directory under the base, readable only by root and the
// slot's user (group: the slot's user's own), or the caller alone.
bool MakeSlotScratch(const Sandbox& sandbox, const Slot& slot, const std::string& path);

// The processors the tool may run on, the first of each physical core first,
// so that slot i sits on a core of its own while there are cores to spare.
std::vector<int> UsableCpus();

// Takes the first free slot, skipping user ids that /etc/passwd names.
bool AcquireSlot(const std::string& lockDir, const Sandbox& sandbox, const std::vector<int>& cpus,
                 Slot& slot);

// Gives the slot's lock back.
void ReleaseSlot(Slot& slot);

}  // namespace grader::tool
