/*
 * Finds data files by opening them the way the grader does, and checks the set as a whole.
 * LocateDataFile fills one record with the name, the open status and the bytes; CheckLocation
 * turns the record into a finding, and CheckSameFiles compares the bytes without going back to the
 * disk. CheckExtraFiles lists the directory itself and leaves out the names already read, so it
 * needs the complete list of them.
 */
#include "tool/check/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "files/platform.h"
#include "files/status.h"
#include "files/text_file.h"
#include "grading/test_preparation.h"
#include "tool/grader_step.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

// Only A-Z change, whatever the locale; accented letters and other bytes stay different from each
// other.
char LowerCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The lengths are compared first, which keeps the index within `b` in the loop.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  }
  return true;
}

// The test a test-file id names: 1 to 20, or 0 for a byte that is no id.
int TestOfId(char id) {
  // Both cases of a letter name the same test. An id found at index 9 gives test 10.
  const std::size_t at = TestIdChars.find(LowerCase(id));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

// Binary mode keeps CR, LF and Ctrl-Z as they are in the file. A file that cannot be opened gives
// an empty string, so a caller has to learn of the failure elsewhere.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DataFile LocateDataFile(const fs::path& dataDir, std::string_view builtName) {
  DataFile file;
  file.BuiltName = builtName;
  file.Name = builtName;
  file.GraderName = DataFileName(dataDir, builtName);

  TextReader reader;
  OpenTextFile(reader, file.GraderName);
  file.OpenStatus = TakeIoStatus();
  // A name that was cut may open some other file, so a successful open is not enough.
  file.Found = file.OpenStatus == 0 && !file.GraderName.WasCut();
  CloseTextFile(reader);
  // Takes the status of the close and drops it, so that it is not left for the next file.
  TakeIoStatus();

  const fs::path resolved(platform::ResolveName(file.GraderName.View()));
  std::error_code error;
  fs::path base = fs::absolute(dataDir, error).lexically_normal();
  // A directory given as "data/" normalizes to a path that still ends in a slash.
  if (!base.has_filename()) base = base.parent_path();  // no empty last component
  // Asked apart from Found, so a file that exists but does not open is still reported under its
  // name on disk.
  if (fs::exists(resolved, error)) {
    file.Name = resolved.lexically_normal().lexically_relative(base).string();
  }
  if (file.Found) file.Bytes = ReadWholeFile(resolved);
  return file;
}

bool CheckLocation(CheckReport& report, const DataFile& file, int test, std::string_view role) {
  if (!file.Found) {
    Report(report, Severity::Error, CheckCode::MissingFile, file.Name, std::nullopt, test,
           fmt::format("the {} cannot be opened (status {}){}", role, file.OpenStatus,
                       file.OpenStatus == StatusFileNotFound ? ": no such file" : ""));
    return false;
  }
  if (file.Name != file.BuiltName) {
    Report(report, Severity::Note, CheckCode::NameCase, file.Name, std::nullopt, test,
           fmt::format("the {} is found as {} where the grader builds the name {}; it matches "
                       "ignoring the case of a-z",
                       role, file.Name, file.BuiltName));
  }
  return true;
}

void CheckExtraFiles(CheckReport& report, const fs::path& dataDir, std::string_view taskName,
                     const std::vector<std::string>& read) {
  std::error_code error;
  std::vector<std::string> names;
  // A listing error ends the loop without a finding, and the names read so far are still checked.
  for (fs::directory_iterator it(dataDir, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting gives the notes the same order on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Four more bytes are the dot, two letters and the id: for MACSKA, "MACSKA.be1" has 6 + 4 =
    // 10. The length also keeps the substr calls below in range.
    if (name.size() != taskName.size() + 4) continue;
    const std::string_view extension = std::string_view(name).substr(taskName.size(), 3);
    if (!EqualIgnoringCase(std::string_view(name).substr(0, taskName.size()), taskName) ||
        !(EqualIgnoringCase(extension, ".be") || EqualIgnoringCase(extension, ".ki"))) {
      continue;
    }
    // This comparison is exact in case, so "macska.be1" is noted when the grader reads
    // "MACSKA.be1".
    if (std::find(read.begin(), read.end(), name) != read.end()) continue;
    const int test = TestOfId(name.back());
    Report(report, Severity::Note, CheckCode::ExtraFile, name, std::nullopt, test,
           "looks like a test file of the task, but the grader never reads it");
  }
}

void CheckSameFiles(CheckReport& report, const std::vector<DataFile>& inputs,
                    const std::vector<DataFile>& answers) {
  for (std::size_t t = 1; t < inputs.size(); ++t) {
    if (!inputs[t].Found) continue;
    for (std::size_t earlier = 0; earlier < t; ++earlier) {
      if (inputs[earlier].Found && inputs[earlier].Bytes == inputs[t].Bytes) {
        Report(
            report, Severity::Warning, CheckCode::SameInputs, inputs[t].Name, std::nullopt,
            static_cast<int>(t) + 1,
            fmt::format("the same test input as {} (test {})", inputs[earlier].Name, earlier + 1));
        // One warning per input, naming the earliest copy: if tests 1, 2 and 3 are the same, both
        // 2 and 3 point to test 1.
        break;
      }
    }
  }
  if (answers.size() < 2) return;
  for (const DataFile& answer : answers) {
    // One missing or different answer is enough to drop the warning.
    if (!answer.Found || answer.Bytes != answers.front().Bytes) return;
  }
  // Test number 0, as the finding belongs to the whole set and not to one test.
  Report(report, Severity::Warning, CheckCode::SameAnswers, answers.front().Name, std::nullopt, 0,
         fmt::format("all {} expected outputs are the same", answers.size()));
}

}  // namespace grader::tool
