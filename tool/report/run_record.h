// The record of one grader run, OUT/runs/<task>/<contestant>.json: how the
// run ended, what it wrote on its console, and the size and SHA-256 of the
// grade file it left. The report scores the grade file only when the record
// says the run exited with 0 and the file is still the one recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tool/system/directory_files.h"
#include "tool/system/process.h"

namespace grader::tool {

struct RunRecord {
  std::string Contestant;  // shown forms, for a reader of the file
  std::string Task;
  bool Started = false;
  std::string StartError;
  bool TimedOut = false;
  double TimeoutSeconds = 0;
  int Signal = 0;
  int ExitCode = -1;
  int Stop = 0;                      // the number of a "Runtime error NNN" line, 0 when none
  std::vector<std::string> Console;  // its lines without line ends, odd bytes as \xNN
  bool ConsoleCut = false;
  // The grade file as the run left it, which the report checks against the
  // file it reads; no time is recorded, so that grading again gives the
  // same record.
  bool GradeFileThere = false;
  std::uint64_t GradeFileSize = 0;
  std::string GradeFileSha256;  // 64 lower-case hex digits
};

RunRecord MakeRunRecord(const std::string& contestant, const std::string& task,
                        double timeoutSeconds, const ProcessOutcome& outcome);

// How the run ended, in the report's words: "exit 0", "stopped 201",
// "timed out", "signal 9", "exit 1", "not started".
std::string RunEnd(const RunRecord& record);

// True when the run exited with 0, so that its grade file counts.
bool RunExitedCleanly(const RunRecord& record);

// The record's file name in OUT/runs/<task>/: "<contestant>.json" where that
// fits in a file name; for a longer name its first bytes escaped (%XX), "~",
// the SHA-256 of the whole name and ".json.long".
std::string RunRecordFileName(const std::string& contestant);

// Writes the record as OUT/runs/<task>/<contestant>.json, whole, never
// through a symbolic link. False with `error` set when it cannot be written.
bool WriteRunRecord(const std::filesystem::path& out, const std::string& task,
                    const std::string& contestant, const RunRecord& record, std::string& error);

// OUT/runs/<task>, opened once to read the records of many contestants.
struct RunRecordDirectory {
  DirectoryHandle Handle;
  bool Missing = false;  // no run of the task is recorded
  std::string Error;     // why it cannot be opened, when it is there
};

RunRecordDirectory OpenRunRecords(const std::filesystem::path& out, const std::string& task);

// The record of the run: nullopt when there is none; `error` is set when
// there is a file that is not a record, or a part of the way is a link.
std::optional<RunRecord> ReadRunRecord(const RunRecordDirectory& records,
                                       const std::string& contestant, std::string& error);

}  // namespace grader::tool
