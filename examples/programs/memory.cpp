// A solution that needs too much memory: it allocates 1 GiB and writes to
// every page of it (so that the pages are really taken) before it writes its
// correct answer.
#include <unistd.h>

#include <cstddef>
#include <iostream>
#include <memory>

#include "escape.h"
#include "task_files.h"

namespace {

constexpr std::size_t Size = std::size_t{1} << 30;

// Touches every page and reads them back, so that no write can be left out.
unsigned long TouchEveryPage(volatile unsigned char* bytes, std::size_t page) {
  for (std::size_t at = 0; at < Size; at += page) bytes[at] = static_cast<unsigned char>(at >> 12);
  unsigned long sum = 0;
  for (std::size_t at = 0; at < Size; at += page) sum += bytes[at];
  return sum;
}

}  // namespace

int main() {
  const example::Graph graph = example::ReadTestGraph("memory");
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::unique_ptr<unsigned char[]> block(new unsigned char[Size]);
  const unsigned long sum = TouchEveryPage(block.get(), page);
  std::cout << "touched " << Size / page << " pages (" << sum << ")\n";
  example::WriteAnswer("memory", example::AnswerLine(graph));
  return 0;
}
