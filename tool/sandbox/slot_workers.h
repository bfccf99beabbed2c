// A command's jobs shared out among worker threads, each holding one slot
// for all the jobs it takes, while the calling thread ends every process
// left behind until the last worker is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "tool/sandbox/box.h"
#include "tool/sandbox/sandbox.h"
#include "tool/sandbox/slots.h"

namespace grader::tool {

// Who may enter a worker's directory: anyone passing through (0711), or the
// slot's user through its group and the caller (see MakeSlotScratch).
enum class SlotScratch { Passable, SlotUserOnly };

struct SlotWork {
  std::string LockDir;  // where the slots' locks are
  std::size_t Jobs = 0;
  int Workers = 1;   // asked for: at least one worker, at most one a job
  std::string Base;  // worker w's directory is Base/slot-<w>
  SlotScratch Scratch = SlotScratch::Passable;
  const std::atomic<int>* Stop = nullptr;  // once not zero, no worker takes another job
  std::function<void()> Poll;              // on the calling thread, between its rounds
};

// Does job `job` on worker `worker`'s thread; `slot` is null when the
// worker could hold no slot.
using SlotJob = std::function<void(std::size_t job, int worker, const Slot* slot)>;

// Every job (until stopped) done once by one of the workers; returns after
// all have ended and every stray child is gone.
void WorkInSlots(const SlotWork& work, const Sandbox& sandbox, ChildRegistry& children,
                 const SlotJob& each);

}  // namespace grader::tool
