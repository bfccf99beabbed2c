/*
 * Turns the outcome of a finished grader process into a RunRecord, stores it as JSON and reads it
 * back. MakeRunRecord leaves the three grade file fields at their defaults, so they have to be set
 * before WriteRunRecord, or the file says null. Reading opens the task's directory once with
 * OpenRunRecords and then calls ReadRunRecord for each contestant; RunRecordFileName gives both
 * sides the same name. The reader refuses a record that lacks a key the writer puts in, so the two
 * have to change together.
 */
#include "tool/report/run_record.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "tool/records/sha256.h"
#include "tool/records/strict_json.h"
#include "tool/report/grade_file_reader.h"
#include "tool/report/out_dir.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t RecordLimit = 1 << 20;
constexpr std::size_t NameMax = 255;  // bytes of one file name
constexpr std::string_view RecordSuffix = ".json";
// No "<contestant>.json" ends so, so a long name's record never takes a
// short name's place.
constexpr std::string_view LongRecordSuffix = ".json.long";
// A long name's record takes at most 96 + 1 + 64 + 10 = 171 bytes: prefix, "~", digest and suffix,
// well within NameMax.
constexpr std::size_t LongNamePrefix = 96;
constexpr std::string_view StopPrefix = "Runtime error ";

// Splits at '\n' and drops one '\r' before it: "a\r\n\nb" gives "a", "" and "b". A line end at the
// very end adds no empty line, since `start` has then reached the size.
std::vector<std::string> ConsoleLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(ShownText(line));
    start = end + 1;
  }
  return lines;
}

// The number NNN of a stop line "Runtime error NNN at XXXX:XXXX.", or 0.
int StopNumber(const std::vector<std::string>& console) {
  // The first line of the right form wins; a line that only starts like one is passed over.
  for (const std::string& line : console) {
    if (line.rfind(StopPrefix, 0) != 0) continue;
    int number = 0;
    std::size_t at = StopPrefix.size();
    // The bound on `number` keeps it from overflowing: with "12345" the loop stops at 1234, and
    // the "5" left over fails the " at " test, so the line is skipped.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && number < 1000) {
      number = number * 10 + (line[at++] - '0');
    }
    if (at > StopPrefix.size() && line.compare(at, 4, " at ") == 0) return number;
  }
  return 0;
}

// The Field overloads convert nothing: a missing key or another JSON type gives false and leaves
// `value` as it was.
bool Field(const json& document, const char* key, std::string& value) {
  const auto found = document.find(key);
  if (found == document.end() || !found->is_string()) return false;
  value = found->get<std::string>();
  return true;
}

bool Field(const json& document, const char* key, bool& value) {
  const auto found = document.find(key);
  if (found == document.end() || !found->is_boolean()) return false;
  value = found->get<bool>();
  return true;
}

// Takes integers too, so a timeout written as 10 reads as 10.0.
bool Field(const json& document, const char* key, double& value) {
  const auto found = document.find(key);
  if (found == document.end() || !found->is_number()) return false;
  value = found->get<double>();
  return true;
}

// A small integer or null, which reads as `none`.
bool NullableField(const json& document, const char* key, int& value, int none) {
  const auto found = document.find(key);
  if (found == document.end()) return false;
  // Null is a valid value here, while a missing key makes the whole record invalid.
  if (found->is_null()) {
    value = none;
    return true;
  }
  if (!found->is_number_integer()) return false;
  const auto number = found->get<std::int64_t>();
  // Checked in 64 bits before the cast to int, which would turn 4294967297 into 1.
  if (number < -1 || number > 1000) return false;
  value = static_cast<int>(number);
  return true;
}

// Appends as it goes, so a false return can leave some lines behind; ReadRunRecord then rejects
// the record as a whole.
bool Lines(const json& document, std::vector<std::string>& lines) {
  const auto found = document.find("console");
  if (found == document.end() || !found->is_array()) return false;
  for (const json& line : *found) {
    if (!line.is_string()) return false;
    lines.push_back(line.get<std::string>());
  }
  return true;
}

// "grade_file": null, or its size and a digest of 64 lower-case hex digits.
bool GradeFileField(const json& document, RunRecord& record) {
  const auto found = document.find("grade_file");
  if (found == document.end()) return false;
  // No grade file was left: the fields keep their defaults, with GradeFileThere false.
  if (found->is_null()) return true;
  if (!found->is_object() || found->size() != 2) return false;
  const auto size = found->find("size");
  const auto digest = found->find("sha256");
  if (size == found->end() || !size->is_number_unsigned() || digest == found->end() ||
      !digest->is_string()) {
    return false;
  }
  const std::string hex = digest->get<std::string>();
  if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  // Set only after both members have passed, so a malformed entry never leaves a half-filled grade
  // file in the record.
  record.GradeFileThere = true;
  record.GradeFileSize = size->get<std::uint64_t>();
  record.GradeFileSha256 = hex;
  return true;
}

// The counterpart of NullableField: a value that means "none" in memory becomes null in the file.
json Nullable(bool present, int value) {
  return present ? json(value) : json(nullptr);
}

}  // namespace

RunRecord MakeRunRecord(const std::string& contestant, const std::string& task,
                        double timeoutSeconds, const ProcessOutcome& outcome) {
  RunRecord record;
  record.Contestant = ShownText(contestant);
  record.Task = ShownText(task);
  record.Started = outcome.Started;
  record.StartError = outcome.StartError;
  record.TimedOut = outcome.TimedOut;
  record.TimeoutSeconds = timeoutSeconds;
  // A timeout counts as the ending, so a signal that came with it is not kept.
  record.Signal = outcome.TimedOut ? 0 : outcome.Signal;
  record.ExitCode = outcome.ExitCode;
  record.Console = ConsoleLines(outcome.Output);
  record.ConsoleCut = outcome.OutputCut;
  // Exit code 0 never gets a Stop, even when the program printed such a line itself.
  if (record.ExitCode > 0) record.Stop = StopNumber(record.Console);
  return record;
}

// The tests go from the strongest ending to the weakest and the first match wins. A stop number
// counts only when the exit code agrees: Stop 201 with exit code 201 is "stopped 201", but with
// exit code 1 it is "exit 1".
std::string RunEnd(const RunRecord& record) {
  if (!record.Started) return "not started";
  if (record.TimedOut) return "timed out";
  if (record.Signal != 0) return fmt::format("signal {}", record.Signal);
  if (record.Stop != 0 && record.Stop == record.ExitCode)
    return fmt::format("stopped {}", record.Stop);
  return fmt::format("exit {}", record.ExitCode);
}

bool RunExitedCleanly(const RunRecord& record) {
  return record.Started && !record.TimedOut && record.Signal == 0 && record.ExitCode == 0;
}

std::string RunRecordFileName(const std::string& contestant) {
  // A name of 250 bytes still fits with ".json" (255); one of 251 takes the long form.
  if (contestant.size() + RecordSuffix.size() <= NameMax) {
    return contestant + std::string(RecordSuffix);
  }
  std::string escaped;
  // Unsigned, because std::isalnum is undefined for negative values, which bytes from 0x80 up can
  // be as plain char.
  for (const unsigned char c : contestant) {
    // Keeps room for a whole %XX even when the next byte needs one character, so an escape is
    // never cut and the prefix stays within 96 bytes.
    if (escaped.size() + 3 > LongNamePrefix) break;
    if (std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-') {
      escaped += static_cast<char>(c);
    } else {
      escaped += fmt::format("%{:02X}", c);
    }
  }
  // The digest covers the whole name, which tells apart long names that share a prefix.
  return escaped + "~" + Sha256Hex(contestant) + std::string(LongRecordSuffix);
}

bool WriteRunRecord(const fs::path& out, const std::string& task, const std::string& contestant,
                    const RunRecord& record, std::string& error) {
  // A reader gets back -1 for a null exit_code and 0 for a null signal or stop, the defaults of
  // RunRecord.
  json document = {
      {"contestant", record.Contestant},
      {"task", record.Task},
      {"started", record.Started},
      {"start_error", record.StartError},
      {"timed_out", record.TimedOut},
      {"timeout_seconds", record.TimeoutSeconds},
      {"signal", Nullable(record.Signal != 0, record.Signal)},
      {"exit_code",
       Nullable(record.Started && !record.TimedOut && record.Signal == 0, record.ExitCode)},
      {"stop", Nullable(record.Stop != 0, record.Stop)},
      {"console", record.Console},
      {"console_cut", record.ConsoleCut},
      {"grade_file", record.GradeFileThere
                         ? json{{"size", record.GradeFileSize}, {"sha256", record.GradeFileSha256}}
                         : json(nullptr)},
  };
  DirectoryHandle directory;
  if (!OpenOutDirectory(out, {"runs", task}, true, directory, error)) return false;
  return WriteFileAt(directory.Get(), RunRecordFileName(contestant), document.dump(2) + "\n", 0644,
                     error);
}

RunRecordDirectory OpenRunRecords(const fs::path& out, const std::string& task) {
  RunRecordDirectory records;
  if (!OpenOutDirectory(out, {"runs", task}, false, records.Handle, records.Error,
                        &records.Missing)) {
    // No directory means no runs yet, which is not an error; Error stays set only for one that is
    // there but cannot be opened.
    if (records.Missing) records.Error.clear();
  }
  return records;
}

// `error` is not cleared on success, so pass it in empty. When it comes back set, the record
// returned is blank or partly filled and must not be used.
std::optional<RunRecord> ReadRunRecord(const RunRecordDirectory& records,
                                       const std::string& contestant, std::string& error) {
  if (records.Missing) return std::nullopt;
  if (!records.Handle.Open()) {
    error = records.Error;
    return RunRecord{};
  }
  std::string reason;
  const auto bytes =
      ReadOutFile(records.Handle.Get(), RunRecordFileName(contestant), RecordLimit, reason);
  if (!bytes) {
    // No bytes and no reason means the file does not exist; a reason means it could not be read.
    if (reason.empty()) return std::nullopt;
    error = reason;
    return RunRecord{};
  }
  const json document = ParseJsonStrictly(*bytes);
  RunRecord record;
  if (document.is_discarded() || !document.is_object()) {
    error = "not a run record";
    return record;
  }
  // The chain stops at the first field that fails, leaving the later ones at their defaults.
  const bool whole =
      Field(document, "contestant", record.Contestant) && Field(document, "task", record.Task) &&
      Field(document, "started", record.Started) &&
      Field(document, "start_error", record.StartError) &&
      Field(document, "timed_out", record.TimedOut) &&
      Field(document, "timeout_seconds", record.TimeoutSeconds) &&
      NullableField(document, "signal", record.Signal, 0) &&
      NullableField(document, "exit_code", record.ExitCode, -1) &&
      NullableField(document, "stop", record.Stop, 0) && Lines(document, record.Console) &&
      Field(document, "console_cut", record.ConsoleCut) && GradeFileField(document, record);
  if (!whole) error = "not a run record";
  return record;
}

}  // namespace grader::tool
