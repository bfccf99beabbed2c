// A correct solution that is too slow on the large tests: on a graph of at
// least 90 vertices it spends SECONDS of its own CPU time (default 6, past
// the task's 5-second limit on any machine) before it writes its answer.
//
//   slow [SECONDS]
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "escape.h"
#include "task_files.h"

namespace {

constexpr int LargeTest = 90;  // vertices
constexpr double DefaultSeconds = 6.0;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Busy work the compiler cannot drop, until the process's own clock says so.
void SpendCpu(double seconds) {
  volatile unsigned long sink = 0;
  while (CpuSeconds() < seconds) {
    for (unsigned long i = 0; i < 100000; ++i) sink = sink + i;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : DefaultSeconds;
  if (argc > 2 || seconds <= 0) {
    std::fprintf(stderr, "usage: slow [SECONDS]\n");
    return 2;
  }
  const example::Graph graph = example::ReadTestGraph("slow");
  const std::string answer = example::AnswerLine(graph);
  if (graph.VertexCount >= LargeTest) SpendCpu(seconds);
  example::WriteAnswer("slow", answer);
  return 0;
}
