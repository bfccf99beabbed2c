/*
 * Spreads indexed work by letting the calling thread and its helpers draw from one shared atomic
 * counter until it passes the count or a call has thrown.
 */
#include "tool/system/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tool/system/process.h"

namespace grader::tool {

void ForEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex firstLock;
  const auto drain = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count || failed.load()) return;
      try {
        work(index);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(firstLock);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  // One less for the calling thread: 4 threads and 10 items give 3 helpers; with no items nothing
  // is subtracted, so the unsigned value cannot wrap.
  const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1U), count) - (count > 0);
  std::vector<std::thread> started;
  started.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      started.push_back(HelperThread(drain));
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there do the rest
    }
  }
  drain();
  // The helpers use this frame's locals by reference, so all must end before it rethrows or
  // returns.
  for (std::thread& thread : started) thread.join();
  if (first) std::rethrow_exception(first);
}

unsigned WorkThreads() {
  // The library may report 0 processors when it cannot tell; that becomes 1.
  return std::clamp(std::thread::hardware_concurrency(), 1U, 64U);
}

}  // namespace grader::tool
