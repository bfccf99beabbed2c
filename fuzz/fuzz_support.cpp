/*
 * Sets up, runs and inspects one judged test inside the fuzzing process. JudgeOneTest clears the
 * state of the previous input, writes three files to the scratch directory, opens them in the
 * shared grade book and runs the checker. The Expect functions then read that same book, so they
 * must be called before the next ResetRun. Any broken expectation ends in Fail, which aborts the
 * process.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "checker/answer.h"
#include "files/platform.h"
#include "files/status.h"
#include "files/stop.h"
#include "files/text_file.h"
#include "files/text_writer.h"
#include "grading/grade_book.h"

namespace grader::fuzz {
namespace fs = std::filesystem;

namespace {

// Null until the first ScratchDirectory call. The path is never deleted, so it is still valid when
// RemoveScratch runs during exit.
fs::path* scratch = nullptr;

void RemoveScratch() {
  if (scratch == nullptr) return;
  // The error_code overload keeps a failed removal from throwing out of an exit handler, which
  // would terminate the process.
  std::error_code ignored;
  fs::remove_all(*scratch, ignored);
}

void OpenInto(TextReader& reader, const fs::path& path) {
  OpenTextFile(reader, BuiltName(path));
  if (TakeIoStatus() != 0) Fail("cannot open a file the harness wrote");
}

}  // namespace

const fs::path& ScratchDirectory() {
  if (scratch == nullptr) {
    std::string pattern = (fs::temp_directory_path() / "grader-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // finished name is read from it afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
    scratch = new fs::path(pattern);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void WriteBytesTo(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream, so the test comes after it to catch an error that shows only then.
  out.close();
  if (!out) Fail("cannot write a file of the harness");
}

Text BuiltName(const fs::path& path) {
  std::string name = path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  const Text built(name);
  // A cut name would point to some other file, so it is refused here.
  if (built.WasCut()) Fail("scratch path too long");
  return built;
}

void QuietConsole() {
  // The handle is opened once and kept for the life of the process, while BindConsole runs on each
  // call and drops output left by the previous input.
  static const int handle = [] {
    const int opened = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (opened < 0) Fail("cannot open /dev/null");
    return opened;
  }();
  BindConsole(handle);
}

void ResetRun() {
  TakeIoStatus();
  ResetGradeBook();
  platform::ForgetListings();  // the scratch files change from input to input
}

void Fail(std::string_view what) {
  // A string_view need not end in NUL, so its length is passed as the precision.
  std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

Judged JudgeOneTest(std::string_view testInput, std::string_view expectedOutput,
                    std::string_view contestantOutput) {
  QuietConsole();
  // A status left from an earlier input would otherwise be taken for a failure to open the files
  // below.
  ResetRun();
  const fs::path& directory = ScratchDirectory();
  WriteBytesTo(directory / "macska.be1", testInput);
  WriteBytesTo(directory / "expected.ki1", expectedOutput);
  WriteBytesTo(directory / "macska.ki1", contestantOutput);

  GradeBook& book = Book();
  OpenInto(book.TestInput, directory / "macska.be1");
  OpenInto(book.ExpectedOutput, directory / "expected.ki1");
  OpenInto(book.ContestantOutput, directory / "macska.ki1");
  book.CurrentTest = 1;

  Judged judged;
  try {
    // Only RunEnd counts as a stop; another exception leaves this function and reaches the fuzzer.
    CheckTest();
  } catch (const RunEnd& end) {
    judged.Stopped = true;
    judged.ExitCode = end.ExitCode;
  }
  return judged;
}

namespace {

// True when every cell of the tables but row 1 of test 1 holds its start value.
bool OthersUntouched() {
  const GradeBook& book = Book();
  // Rows and tests are numbered from 1, up to and including the maximum.
  for (std::int64_t row = 1; row <= MaxRows; ++row) {
    for (std::int64_t test = 1; test <= MaxTests; ++test) {
      if (row == 1 && test == 1) continue;
      if (book.ResultTable.At(row, test) != 0) return false;
      if (!book.MessageTable.At(row, test).Empty()) return false;
    }
  }
  return true;
}

}  // namespace

void ExpectOneVerdict() {
  const GradeBook& book = Book();
  const std::string_view message = book.MessageTable.At(1, 1).View();
  const auto known = std::find(VerdictTexts.begin(), VerdictTexts.end(), message);
  if (known == VerdictTexts.end()) Fail("row 1 holds no verdict text");
  // The enum value is used as an index, so VerdictTexts must stay in the order of Verdict.
  const bool correct = message == VerdictTexts[static_cast<std::size_t>(Verdict::Correct)];
  if (book.ResultTable.At(1, 1) != (correct ? 1 : 0)) Fail("result does not match the verdict");
  if (!OthersUntouched()) Fail("a cell other than row 1 of test 1 changed");
  if (IoStatus != 0) Fail("the checker left a status pending");
}

// Callers run this before the Expect checks, since a failed check aborts and nothing would be
// printed.
void Tell(bool stopped, int exitCode) {
  if (std::getenv("GRADER_FUZZ_VERBOSE") == nullptr) return;
  const GradeBook& book = Book();
  const std::string_view message = book.MessageTable.At(1, 1).View();
  std::fprintf(stderr, "  %s, exit code %d; row 1 of test 1: result %d, \"%.*s\"\n",
               stopped ? "run ended" : "returned", exitCode, book.ResultTable.At(1, 1),
               static_cast<int>(message.size()), message.data());
}

void ExpectNoVerdict() {
  const GradeBook& book = Book();
  // Row 1 of test 1 is checked here because OthersUntouched skips it; together they cover both
  // tables.
  if (!book.MessageTable.At(1, 1).Empty() || book.ResultTable.At(1, 1) != 0) {
    Fail("a stopped test holds a verdict");
  }
  if (!OthersUntouched()) Fail("a stopped test changed the grade book");
}

}  // namespace grader::fuzz
