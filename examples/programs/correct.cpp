// A correct solution of the cat-and-mouse task: reads the test from
// macska.be in its working directory and writes the mouse's way to a hole,
// or 0, to macska.ki.
#include "escape.h"
#include "task_files.h"

int main() {
  const example::Graph graph = example::ReadTestGraph("correct");
  example::WriteAnswer("correct", example::AnswerLine(graph));
  return 0;
}
