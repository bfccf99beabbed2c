// The runner's execution record read back from arbitrary bytes, as grading
// reads it: it never crashes, a record with a NUL or anything behind the
// document is not readable, and a readable one written out again reads the
// same.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/records/execution_record.h"
#include "tool/records/run_ending.h"

// Plants the input as the record of one fixed task and contestant, then drives it through a read,
// a write and a second read. The first read decides how far an input goes: an unreadable record
// ends the run quietly, while a readable one has its endings put into words and is then written
// back into the same directory. The two records are compared last, first as a whole and then test
// by test. A broken property aborts through Fail, so later steps can rely on the earlier checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  // Made once per process, so each input overwrites the record file of the one before.
  static const std::filesystem::path out = fuzz::ScratchDirectory() / "out";
  std::filesystem::path directory = out;
  for (const std::string& name : tool::ExecutionDirectoryNames("MACSKA", "anna")) {
    directory /= name;
  }
  std::filesystem::create_directories(directory);
  // The view takes its length from size, so NUL bytes stay in it and the search below can find
  // them.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytesTo(directory / tool::ExecutionFileName, bytes);

  const tool::ExecutionRead read = tool::ReadExecutionRecord(out, "MACSKA", "anna");
  if (!read.Found) fuzz::Fail("a record that is there was not found");
  if (!read.Readable) return 0;
  if (bytes.find('\0') != std::string_view::npos) fuzz::Fail("read a record with a NUL byte");
  // The words of each ending, from whatever a record holds.
  for (const tool::ExecutionTest& test : read.Record.Tests) {
    if (tool::RunEnding(test, read.Record).empty()) fuzz::Fail("an ending without words");
    (void)tool::RunReason(test, read.Record);
    (void)tool::RunReason(test, read.Record, tool::ReasonDetail::Grouped);
  }

  const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string error;
  // With a negative handle the write is skipped and Fail does not return, so close gets only an
  // opened handle.
  if (handle < 0 || !tool::WriteExecutionRecord(handle, read.Record, error)) {
    fuzz::Fail("a readable record cannot be written back");
  }
  ::close(handle);
  const tool::ExecutionRead again = tool::ReadExecutionRecord(out, "MACSKA", "anna");
  if (!again.Readable || again.Record.Complete != read.Record.Complete ||
      again.Record.Tests.size() != read.Record.Tests.size() ||
      again.Record.Earlier.Generation != read.Record.Earlier.Generation ||
      again.Record.Earlier.Files != read.Record.Earlier.Files) {
    fuzz::Fail("a record written back reads otherwise");
  }
  // The sizes were found equal above, so t is a valid index into both lists.
  for (std::size_t t = 0; t < read.Record.Tests.size(); ++t) {
    const tool::ExecutionTest& a = read.Record.Tests[t];
    const tool::ExecutionTest& b = again.Record.Tests[t];
    if (a.Test != b.Test || a.Id != b.Id || a.Ticks != b.Ticks || a.Status != b.Status ||
        a.ExitCode != b.ExitCode || a.Signal != b.Signal || a.Output != b.Output ||
        a.OutputSha256 != b.OutputSha256 || a.RecordSha256 != b.RecordSha256 ||
        a.BoxStartCpuSeconds != b.BoxStartCpuSeconds) {
      fuzz::Fail("a test of a record written back reads otherwise");
    }
  }
  return 0;
}
