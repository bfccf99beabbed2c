// One whole test judged in-process from arbitrary files.
//
// Input: the test input, "~~~", the expected output, "~~~", the contestant's
// output. The run either ends with a stop that the test data can cause (a bad
// number, a value out of range, an overflow of the cat's sums) and then holds
// no verdict, or CheckTest returns with exactly one verdict stored.
#include <cstdint>
#include <string_view>

#include "files/status.h"
#include "files/stop.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  const auto [input, expected, contestant] =
      fuzz::SplitParts<3>(std::string_view(reinterpret_cast<const char*>(data), size));
  const fuzz::Judged judged = fuzz::JudgeOneTest(input, expected, contestant);
  fuzz::Tell(judged.Stopped, judged.ExitCode);
  if (judged.Stopped) {
    const int code = judged.ExitCode;
    if (code != StatusBadNumber && code != StopOutOfRange && code != StopOverflow) {
      fuzz::Fail("CheckTest stopped with a number no test data can cause");
    }
    fuzz::ExpectNoVerdict();
  } else {
    fuzz::ExpectOneVerdict();
  }
  fuzz::ResetRun();
  return 0;
}
