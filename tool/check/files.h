// The files of the data set: finding each one by the grader's name rule, and
// the checks on the set as a whole (files the grader never reads, copies).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/text.h"
#include "tool/check/findings.h"

namespace grader::tool {

// One file of the data directory as the grader reaches it.
struct DataFile {
  std::string BuiltName;        // the file part as the grader builds it
  std::string Name;             // relative to the data directory: as found, else as built
  Text GraderName;              // the whole name the grader opens
  bool Found = false;           // the grader's open succeeds
  std::int16_t OpenStatus = 0;  // its status when it fails
  std::string Bytes;            // the whole file, when found
};

// The bytes of the regular file `path`.
std::string ReadWholeFile(const std::filesystem::path& path);

// Looks `builtName` up in `dataDir` by the grader's name rule and reads it.
DataFile LocateDataFile(const std::filesystem::path& dataDir, std::string_view builtName);

// Reports a file the grader cannot open (missing-file, an error) and a file
// found only under another case of a-z (name-case, a note). `role` says what
// the file is for. Returns whether the file was found.
bool CheckLocation(CheckReport& report, const DataFile& file, int test, std::string_view role);

// Notes the names in the data directory that look like the task's test files
// ("<task>.be?" or "<task>.ki?" in any case) but are none of `read`, the
// files the grader reads: tests beyond T, or a second spelling of a test file.
void CheckExtraFiles(CheckReport& report, const std::filesystem::path& dataDir,
                     std::string_view taskName, const std::vector<std::string>& read);

// Warns when every expected output is the same (with two tests or more), and
// for each test input that is the same as an earlier one. Test t is element
// t - 1; files not found are left out.
void CheckSameFiles(CheckReport& report, const std::vector<DataFile>& inputs,
                    const std::vector<DataFile>& answers);

}  // namespace grader::tool
