/*
 * Runs a piece of the grader inside the test process, with the console diverted to a temporary
 * file and a thrown RunEnd turned into an Outcome. TempFile supplies that file and also the input
 * behind ReaderOn, which opens it under the name BuiltName makes. RunInProcess leaves the console
 * on standard output when it returns, so calls must not nest.
 */
#include "tests/support/in_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "files/platform.h"
#include "files/status.h"
#include "files/stop.h"
#include "files/text_writer.h"

namespace grader::testing {
namespace fs = std::filesystem;

namespace {

fs::path MakeTempPath() {
  std::string pattern = (fs::temp_directory_path() / "grader-unit-XXXXXX").string();
  // mkstemp fills in the X's in place and creates the file, which stays to reserve the name.
  const int handle = ::mkstemp(pattern.data());
  if (handle < 0) throw std::runtime_error("mkstemp failed");
  ::close(handle);
  return pattern;
}

}  // namespace

Outcome RunInProcess(const std::function<void()>& step) {
  TempFile capture("");
  const int handle = ::open(capture.Path().c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0) throw std::runtime_error("cannot open the console capture");
  BindConsole(handle);
  TakeIoStatus();
  platform::ForgetListings();  // each step is a run of its own, on files the test may have changed
  Outcome outcome;
  try {
    step();
  } catch (const RunEnd& end) {
    outcome.Ended = true;
    outcome.ExitCode = end.ExitCode;
  }
  // Must precede the rebinding, so that text still buffered reaches the capture.
  FlushConsole();
  BindConsole(platform::StandardOutputHandle);
  ::close(handle);
  std::ifstream in(capture.Path(), std::ios::binary);
  outcome.Console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return outcome;
}

Text BuiltName(const fs::path& path) {
  std::string name = path.string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return Text(name);
}

TempFile::TempFile(std::string_view bytes) : path_(MakeTempPath()) {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
  // With an error code, a failed removal cannot throw out of the destructor.
  std::error_code ignored;
  fs::remove(path_, ignored);
}

ReaderOn::ReaderOn(std::string_view bytes) : file_(bytes) {
  OpenTextFile(reader_, file_.Name());
  if (TakeIoStatus() != 0) throw std::runtime_error("cannot open " + file_.Path().string());
}

}  // namespace grader::testing
