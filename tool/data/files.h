// The files of the data set: finding each one by the grader's name rule, and
// the checks on the set as a whole (files the grader never reads, copies).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text.h"
#include "tool/data/findings.h"

namespace grader::tool {

// The most data one file may hold for the check to read it: the check keeps
// a file's data in memory while it checks that file.
constexpr std::uint64_t DataSizeLimit = std::uint64_t{64} << 20;

// A hole of a file (it reads as NUL bytes, but takes no room on the disk),
// held as the one NUL byte at `At` of the file's bytes.
struct HoleMark {
  std::size_t At = 0;
  std::uint64_t Offset = 0;  // where it begins in the file
  std::uint64_t Length = 0;
};

// One file of the data directory as the grader reaches it.
struct DataFile {
  std::string BuiltName;        // the file part as the grader builds it
  std::string Name;             // relative to the data directory: as found, else as built
  Text GraderName;              // the whole name the grader opens
  std::string Path;             // the path the system opens, when found
  bool Found = false;           // the grader's open succeeds
  std::int16_t OpenStatus = 0;  // its status when it fails
  std::uint64_t DataSize = 0;   // the bytes of the file outside its holes, when found
  std::string Digest;           // of its bytes and holes, once they have been read
  // While loaded: the file's bytes with each hole as one NUL byte, which
  // reads as the hole does (a blank, no line end), and where the holes are.
  bool Loaded = false;
  std::string Bytes;
  std::vector<HoleMark> Holes;
};

// Looks `builtName` up in `dataDir` by the grader's name rule and measures
// its data; its bytes are read only by LoadDataFile.
DataFile LocateDataFile(const std::filesystem::path& dataDir, std::string_view builtName);

// Reads the bytes of a found file, skipping its holes. A file of more than
// DataSizeLimit bytes of data is reported (too-large, an error) and not read,
// and so is a file that cannot be read. `role` says what the file is for.
// Returns whether the bytes are loaded.
bool LoadDataFile(CheckReport& report, DataFile& file, int test, std::string_view role);

using PieceSink = std::function<bool(std::string_view)>;
using HoleSink = std::function<bool(std::uint64_t)>;

// Reads the regular file at `path` in order: each piece of data goes to
// `bytes`, the length of each hole to `hole`, until one of them returns
// false. False when the file cannot be opened or read.
bool ReadFilePieces(const std::string& path, const PieceSink& bytes, const HoleSink& hole);

// Gives the memory of a file's bytes back; its digest stays.
void UnloadDataFile(DataFile& file);

// The index in `file.Bytes` of the byte at `offset` of the file, for the
// offsets that the grader's reader gives: an offset within a hole is its
// NUL byte, or just behind it.
std::uint64_t ByteIndex(const DataFile& file, std::uint64_t offset);

// Reports a file the grader cannot open (missing-file, an error) and, with
// `noteCase`, a file found only under another case of a-z (name-case, a
// note). `role` says what the file is for. Returns whether the file was
// found.
bool CheckLocation(CheckReport& report, const DataFile& file, int test, std::string_view role,
                   bool noteCase = true);

// One note (name-case) for the test files of a task that are found only under
// another case of a-z than the grader builds their names, at the task's
// entry `line` of the contest file `contestFile`.
void NoteNameCases(CheckReport& report, const std::string& contestFile, std::int64_t line,
                   const std::vector<DataFile>& files);

// Reports the names in the data directory that look like the task's test
// files ("<task>.be?" or "<task>.ki?" in any case) but are none of `read`,
// the files the grader reads: a file of a test beyond the task's `tests` (a
// warning: T may be wrong), a second spelling of a test file (a warning),
// or a name with no test id (a note).
void CheckExtraFiles(CheckReport& report, const std::filesystem::path& dataDir,
                     std::string_view taskName, int tests, const std::vector<std::string>& read);

// Warns when every expected output is the same (with two tests or more), and
// for each test input that is the same as an earlier one, by their digests.
// Test t is element t - 1; files not found or never read are left out.
void CheckSameFiles(CheckReport& report, const std::vector<DataFile>& inputs,
                    const std::vector<DataFile>& answers);

}  // namespace grader::tool
