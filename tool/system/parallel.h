// Work on many independent items (the contestants of a report, its files)
// spread over a few threads of the tool. Each item is done exactly once and
// its result stored by its index, so what comes out does not depend on the
// threads.
#pragma once

#include <cstddef>
#include <functional>

namespace grader::tool {

// Calls `work(i)` for every i in [0, count), on at most `threads` threads
// (the calling one among them), and returns when all are done. An exception
// of a call ends the rest early and is thrown here, the first one if several.
void ForEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work);

// How many threads the tool's own work takes: one a processor, at most 64.
// Most of it is waiting for the system, file by file.
unsigned WorkThreads();

}  // namespace grader::tool
