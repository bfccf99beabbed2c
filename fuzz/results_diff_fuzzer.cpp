// diff on arbitrary results files (two parts of one input): it exits 0, 1 or
// 3, and every line it prints is already in the shown form, so that nothing
// a file holds reaches the terminal raw.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/report/results_diff.h"
#include "tool/text/shown_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  const auto parts =
      fuzz::SplitParts<2>(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::filesystem::path before = fuzz::ScratchDirectory() / "old.json";
  const std::filesystem::path after = fuzz::ScratchDirectory() / "new.json";
  fuzz::WriteBytesTo(before, parts[0]);
  fuzz::WriteBytesTo(after, parts[1]);
  std::ostringstream out;
  std::ostringstream err;
  const int code = tool::DiffResults(before, after, out, err);
  if (code != 0 && code != 1 && code != 3) fuzz::Fail("diff exited with a code of no meaning");
  if (code == 3 && !out.str().empty()) fuzz::Fail("diff printed changes of a file it refused");
  if (code != 3 && (code == 0) != out.str().empty()) {
    fuzz::Fail("diff's exit code and output disagree");
  }
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    if (tool::ShownAgain(line) != line) fuzz::Fail("diff printed a line not in the shown form");
  }
  return 0;
}
