// gradkit check's line and number scanners on an arbitrary test input: each
// finding that names a line and a token names a line that holds the token,
// every line named lies within the file, and the line index agrees with a
// plain count of line ends wherever it is asked, in any order. The same
// bytes as a contest file: every score row's finding names a line of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/data/files.h"
#include "tool/data/findings.h"
#include "tool/data/lines.h"
#include "tool/data/point_rows.h"
#include "tool/data/test_input.h"

namespace grader::fuzz {
namespace {

// Line `line` (from 1) of `bytes` as an editor counts lines.
std::string_view LineAt(std::string_view bytes, std::int64_t line) {
  std::size_t start = 0;
  for (std::int64_t l = 1; l < line && start < bytes.size(); ++l) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) return {};
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
  return bytes.substr(start, end - start);
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  using namespace grader::tool;
  static const std::filesystem::path dataDir = [] {
    std::filesystem::create_directories(fuzz::ScratchDirectory() / "data");
    return fuzz::ScratchDirectory() / "data";
  }();
  fuzz::QuietConsole();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytesTo(dataDir / "m.be1", bytes);
  fuzz::ResetRun();

  CheckReport report;
  DataFile input = LocateDataFile(dataDir, "m.be1");
  if (!LoadDataFile(report, input, 1, "test input")) fuzz::Fail("a small file was not read");
  if (input.Bytes != bytes) fuzz::Fail("the file was read otherwise than it is");
  CheckLineEnds(report, input.Name, input.Bytes, TextRole::TestInput, 1);
  CheckTestInput(report, input, 1, false);
  fuzz::ResetRun();

  const std::int64_t lines = EditorLine(bytes, bytes.size());
  for (const Finding& finding : report.Findings) {
    if (!finding.Line) continue;
    if (*finding.Line < 1 || *finding.Line > lines)
      fuzz::Fail("a finding names a line past the file");
    const std::size_t open = finding.Message.find('"');
    const std::size_t close =
        open == std::string::npos ? std::string::npos : finding.Message.find('"', open + 1);
    if (close == std::string::npos) continue;
    // Messages show the data's bytes as Printable does.
    const std::string token = finding.Message.substr(open + 1, close - open - 1);
    if (Printable(fuzz::LineAt(bytes, *finding.Line)).find(token) == std::string::npos) {
      fuzz::Fail("a finding names a line that does not hold its token");
    }
  }

  // The same bytes as a contest file: its score rows against their T, each
  // finding at a line of the file.
  fuzz::WriteBytesTo(dataDir / "verseny.dat", bytes);
  CheckReport rows;
  DataFile contest = LocateDataFile(dataDir, "verseny.dat");
  if (!LoadDataFile(rows, contest, 0, "contest file")) fuzz::Fail("a small file was not read");
  CheckPointRows(rows, contest, ReadContestData(dataDir));
  fuzz::ResetRun();
  for (const Finding& finding : rows.Findings) {
    if (!finding.Line || *finding.Line < 1 || *finding.Line > lines) {
      fuzz::Fail("a score row's finding names no line of the file");
    }
  }

  // The index asked forwards, backwards and at random, against a plain count.
  const LineIndex index(bytes);
  for (std::size_t step = 0; step < 24 && !bytes.empty(); ++step) {
    const std::uint64_t offset =
        step < 8
            ? step * bytes.size() / 8
            : (step < 16 ? (16 - step) * bytes.size() / 8
                         : (static_cast<std::uint64_t>(data[step % size]) * 7919) % (size + 2));
    if (index.LineOf(offset) != EditorLine(bytes, offset)) {
      fuzz::Fail("the line index and a plain count disagree");
    }
  }
  return 0;
}
