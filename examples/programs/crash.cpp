// A solution that crashes: it writes the first half of its (correct) answer
// line to macska.ki and then dies of a segmentation fault.
#include <sys/resource.h>

#include <csignal>

#include "escape.h"
#include "task_files.h"

int main() {
  const example::Graph graph = example::ReadTestGraph("crash");
  const std::string answer = example::AnswerLine(graph);
  example::WriteAnswer("crash", answer.substr(0, answer.size() / 2));
  // No core file where it is run directly; then the fault a bad pointer
  // would raise, without the undefined behaviour of making one.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  return 0;
}
