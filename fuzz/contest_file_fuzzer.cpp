// The contest file read from arbitrary bytes.
//
// The input is "verseny.dat" in a data directory that also names the task:
// the grader is taken to have been started as <data>/macska.exe. The working
// directory holds the contestant's program macska.exe, so a loaded task goes
// on to FinishGrading, which writes the grade file there. The run ends with
// exit code 0 or with a stop that a contest file can cause: a bad number, a
// value out of range, or a time limit too large.
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "files/platform.h"
#include "files/status.h"
#include "files/stop.h"
#include "fuzz/fuzz_support.h"
#include "grading/contest_file.h"
#include "grading/grade_book.h"
#include "grading/run.h"

namespace grader::fuzz {
namespace {

const std::filesystem::path& DataDirectory() {
  static const std::filesystem::path data = [] {
    const std::filesystem::path root = ScratchDirectory();
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "work");
    WriteBytesTo(root / "work" / "macska.exe", "");
    platform::RecordStartPath((root / "data" / "macska.exe").c_str());
    if (::chdir((root / "work").c_str()) != 0) Fail("cannot enter the working directory");
    return root / "data";
  }();
  return data;
}

// What a load that returns leaves: no status pending, no test begun, and the
// task named as the grader, whatever the case of the matching entry.
void ExpectLoaded() {
  if (IoStatus != 0) Fail("the load left a status pending");
  if (Book().CurrentTest != 0) Fail("the load began a test");
  if (UpperCase(Book().TaskName).View() != "MACSKA") Fail("the load renamed the task");
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  fuzz::QuietConsole();
  fuzz::WriteBytesTo(fuzz::DataDirectory() / "verseny.dat",
                     std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::ResetRun();
  int code = -1;
  try {
    LoadContestFile();
    fuzz::ExpectLoaded();
    FinishGrading();
  } catch (const RunEnd& end) {
    code = end.ExitCode;
  }
  fuzz::Tell(true, code);
  if (code != 0 && code != StatusBadNumber && code != StopOutOfRange && code != StopRealTooLarge) {
    fuzz::Fail("the contest file ended the run with a number it cannot cause");
  }
  fuzz::ResetRun();
  return 0;
}
