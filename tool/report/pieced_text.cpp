#include "tool/report/pieced_text.h"

#include <algorithm>

#include "tool/system/parallel.h"

namespace grader::tool {
namespace {

constexpr std::size_t LargestRoom = std::size_t{1} << 30;

}  // namespace

void PiecedText::AppendInRuns(
    std::size_t count, unsigned threads, std::size_t partRoom,
    const std::function<void(std::size_t, std::size_t, std::string&)>& write) {
  // A few runs a thread, so that a slow run leaves the others something.
  const std::size_t runs = std::min<std::size_t>(count, std::size_t{4} * std::max(threads, 1U));
  std::vector<std::string> made(runs);
  ForEachIndex(runs, threads, [&](std::size_t run) {
    const std::size_t begin = count / runs * run + std::min(run, count % runs);
    const std::size_t end = begin + count / runs + (run < count % runs ? 1 : 0);
    // Room of a gigabyte at most for all the runs together: beyond it a
    // piece grows as it will.
    const std::size_t parts = end - begin;
    made[run].reserve(std::min(partRoom, LargestRoom / runs / parts) * parts);
    write(begin, end, made[run]);
  });
  for (std::string& piece : made) pieces_.push_back(std::move(piece));
  pieces_.emplace_back();
}

}  // namespace grader::tool
