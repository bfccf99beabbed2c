// What the fuzz targets share: a scratch directory made once per process, a
// quiet console, the split of one input into parts, and one test judged
// in-process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "files/text.h"

// The entry that libFuzzer and the replay main call with each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace grader::fuzz {

// A fresh directory under the system's temporary directory, made on the first
// call and removed when the process exits normally.
const std::filesystem::path& ScratchDirectory();

// Replaces the file at `path` with exactly `bytes`; aborts when it cannot.
void WriteBytesTo(const std::filesystem::path& path, std::string_view bytes);

// The name by which the file layer reaches `path`: "/" written as "\".
Text BuiltName(const std::filesystem::path& path);

// Points the console at /dev/null, once, so that stop lines go nowhere.
void QuietConsole();

// Drops a pending status and starts a fresh grade book.
void ResetRun();

// Reports a broken property on stderr and aborts, so that the fuzzer keeps
// the input.
[[noreturn]] void Fail(std::string_view what);

// The separator between the parts of one input.
constexpr std::string_view PartSeparator = "~~~";

// The first `Count` parts of `input`, cut at each separator; parts missing
// from the input are empty, and the last part holds the rest, separators
// included.
template <std::size_t Count>
std::array<std::string_view, Count> SplitParts(std::string_view input) {
  std::array<std::string_view, Count> parts{};
  for (std::size_t i = 0; i + 1 < Count; ++i) {
    const std::size_t cut = input.find(PartSeparator);
    if (cut == std::string_view::npos) {
      parts[i] = input;
      return parts;
    }
    parts[i] = input.substr(0, cut);
    input.remove_prefix(cut + PartSeparator.size());
  }
  parts[Count - 1] = input;
  return parts;
}

struct Judged {
  bool Stopped = false;  // the run ended with RunEnd
  int ExitCode = 0;      // its exit code when it did
};

// Writes the three texts to files, opens them as test 1's test input,
// expected output and contestant output in a fresh grade book, and runs
// CheckTest, catching the end of the run. The grade book is left for the
// caller to inspect; ResetRun clears it.
Judged JudgeOneTest(std::string_view testInput, std::string_view expectedOutput,
                    std::string_view contestantOutput);

// Checks that the grade book holds exactly one verdict: row 1 of test 1 holds
// one of the checker's texts, its result is 1 for "HELYES" and 0 otherwise,
// and no other cell has changed. Aborts otherwise.
void ExpectOneVerdict();

// Checks that the grade book holds no verdict at all. Aborts otherwise.
void ExpectNoVerdict();

// With GRADER_FUZZ_VERBOSE set, tells on stderr how the run of one input
// ended and what row 1 of test 1 holds, to see what a saved input does.
void Tell(bool stopped, int exitCode);

}  // namespace grader::fuzz
