/*
 * Shares the job numbers from 0 to Jobs - 1 among threads through one atomic counter, while the
 * calling thread loops beside them to end stray children and call Poll. A worker takes its slot
 * before its first job and gives it back after its last, so one scratch directory serves all its
 * jobs. The count of working threads tells the calling thread when to leave its loop and join.
 */
#include "tool/sandbox/slot_workers.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tool/system/process.h"

namespace grader::tool {
namespace {

// Kills and reaps every child that no box knows of: a process left behind.
void EndStrays(ChildRegistry& children) {
  // Held throughout, so that no box starts a child meanwhile.
  const std::lock_guard<std::mutex> lock(children.Lock());
  KillStrays(children.KnownLocked());
}

}  // namespace

void WorkInSlots(const SlotWork& work, const Sandbox& sandbox, ChildRegistry& children,
                 const SlotJob& each) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> working{0};
  const std::vector<int> cpus = UsableCpus();
  const int workers = std::max(1, std::min<int>(work.Workers, static_cast<int>(work.Jobs)));
  std::vector<std::thread> threads;
  std::mutex slotMutex;
  for (int w = 0; w < workers; ++w) {
    // Raised here and not in the thread, or the loop below could see zero before a worker had
    // begun.
    ++working;
    threads.emplace_back([&, w] {
      Slot slot;
      bool held = false;
      {
        const std::lock_guard<std::mutex> lock(slotMutex);
        held = AcquireSlot(work.LockDir, sandbox, cpus, slot);
      }
      if (held) {
        slot.Scratch = work.Base + "/slot-" + std::to_string(w);
        if (work.Scratch == SlotScratch::SlotUserOnly) {
          MakeSlotScratch(sandbox, slot, slot.Scratch);
        } else {
          ::mkdir(slot.Scratch.c_str(), 0711);
        }
      }
      for (std::size_t index = next++; index < work.Jobs; index = next++) {
        if (work.Stop != nullptr && work.Stop->load() != 0) break;
        each(index, w, held ? &slot : nullptr);
      }
      if (held) ReleaseSlot(slot);
      --working;
    });
  }
  while (working.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EndStrays(children);
    if (work.Poll) work.Poll();
  }
  for (std::thread& thread : threads) thread.join();
  // A last round, for a child left between the loop's final round and the last worker's end.
  EndStrays(children);
}

}  // namespace grader::tool
