#include "files/stop.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "files/text_writer.h"

namespace grader {
namespace {

// The first group of the stop location: which subsystem's source raised it,
// told by the folder that holds the source file.
unsigned SubsystemOf(std::string_view file) {
  const std::size_t slash = file.find_last_of('/');
  if (slash == std::string_view::npos) return 0;
  std::string_view folder = file.substr(0, slash);
  folder = folder.substr(folder.find_last_of('/') + 1);  // npos + 1 is 0: the whole text
  if (folder == "grading") return 1;
  if (folder == "checker") return 2;
  if (folder == "files") return 3;
  return 0;
}

}  // namespace

void RuntimeStop(int number, SourceLocation where) {
  FlushConsole();
  std::array<char, 48> line{};
  const int length =
      std::snprintf(line.data(), line.size(), "Runtime error %03d at %04X:%04X.\r\n", number & 0xFF,
                    SubsystemOf(where.file_name()), where.line() & 0xFFFFu);
  WriteConsoleBytes(std::string_view(line.data(), static_cast<std::size_t>(length)));
  throw RunEnd{number & 0xFF};
}

void EndRun(int exitCode) {
  FlushConsole();
  throw RunEnd{exitCode};
}

}  // namespace grader
