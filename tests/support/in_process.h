// Driving pieces of a run inside the test process: the end of the run is
// caught, and what the console got is captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/text.h"
#include "files/text_file.h"

namespace grader::testing {

struct Outcome {
  bool Ended = false;   // the run ended (a stop or an end without error)
  int ExitCode = 0;     // its exit code when it ended
  std::string Console;  // every byte the console got meanwhile
};

// Runs `step` with a clear status and the console pointed at a temporary
// file, and catches the end of the run. The status left pending afterwards
// is not touched.
Outcome RunInProcess(const std::function<void()>& step);

// The name by which the grader's file layer reaches `path`: "/" as "\".
Text BuiltName(const std::filesystem::path& path);

// A temporary file holding the given bytes, removed by the destructor.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  Text Name() const { return BuiltName(path_); }

 private:
  std::filesystem::path path_;
};

// Opens `reader` on a temporary file holding `bytes`; the file stays while
// the returned object lives.
class ReaderOn {
 public:
  explicit ReaderOn(std::string_view bytes);
  TextReader& Reader() { return reader_; }

 private:
  TempFile file_;
  TextReader reader_;
};

}  // namespace grader::testing
