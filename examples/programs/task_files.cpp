#include "task_files.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace example {
namespace {

std::optional<std::string> ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

[[noreturn]] void Fail(std::string_view program, std::string_view what) {
  std::cerr << program << ": " << what << "\n";
  std::exit(1);
}

}  // namespace

std::optional<std::string> ReadTestInput() {
  std::optional<std::string> input = ReadFile("macska.be");
  return input ? input : ReadFile("MACSKA.BE");
}

Graph ReadTestGraph(std::string_view program) {
  const std::optional<std::string> input = ReadTestInput();
  if (!input) Fail(program, "cannot read the test input macska.be");
  std::optional<Graph> graph = ReadGraph(*input);
  if (!graph) Fail(program, "macska.be is not a test input of the task");
  return *graph;
}

void WriteAnswer(std::string_view program, std::string_view answer) {
  std::ofstream out("macska.ki", std::ios::binary | std::ios::trunc);
  out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
  out.close();
  if (!out) Fail(program, "cannot write the answer macska.ki");
}

}  // namespace example
