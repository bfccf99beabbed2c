/*
 * Writes the execution record of one contestant as JSON and reads such records back, older format
 * included. Three readers, by output directory and names, by an open records directory and by file
 * path, each find the file, set Found and hand its bytes to ParseExecutionRecord, which sets
 * Readable as its last step. Members that are missing or of the wrong type become defaults instead
 * of errors, so callers must look at Readable before they use the fields. Reading restores only
 * part of what is written (the uid, peak memory and input digest are not taken back), so a record
 * read and written again loses data.
 */
#include "tool/records/execution_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "files/text.h"
#include "grading/test_preparation.h"
#include "tool/records/strict_json.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

using nlohmann::ordered_json;

// The format written; records of the formats before it are still read.
constexpr const char* Format = "gradkit-execution-2";
// Reading does not branch on which of these matched: members that a record lacks fall back to
// their defaults. A new format must be added here, or its records stay unreadable.
constexpr std::array<const char*, 2> FormatsRead = {"gradkit-execution-1", Format};
constexpr const char* ExecutionsName = "executions";
constexpr std::size_t RecordLimit = 1 << 22;

ordered_json OrNull(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

// Keeps "not known" apart from zero: an exit code of 0 is written as 0, an absent one as null.
template <typename Value>
ordered_json OrNull(const std::optional<Value>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Since the second format: the box's own start, apart from the program's time.
void AddBoxStart(ordered_json& json, const ExecutionTest& test) {
  json["box_start_cpu_seconds"] = OrNull(test.BoxStartCpuSeconds);
}

// Leaves the field empty when the member is absent, null or negative, so an unknown start time is
// not mistaken for one measured as 0.
void ReadBoxStart(const ordered_json& json, ExecutionTest& test) {
  const auto found = json.find("box_start_cpu_seconds");
  if (found != json.end() && found->is_number() && found->get<double>() >= 0) {
    test.BoxStartCpuSeconds = found->get<double>();
  }
}

// A number of seconds, 0 when it is missing or no number of seconds.
double Seconds(const ordered_json& json, const char* name) {
  const auto found = json.find(name);
  // Written as !(x >= 0) because that also catches NaN, which x < 0 would let through.
  if (found == json.end() || !found->is_number() || !(found->get<double>() >= 0)) return 0;
  return found->get<double>();
}

ordered_json TestJson(const ExecutionTest& test) {
  ordered_json json;
  json["test"] = test.Test;
  json["id"] = test.Id;
  json["cpu_seconds"] = test.CpuSeconds;
  AddBoxStart(json, test);
  json["wall_seconds"] = test.WallSeconds;
  json["ticks"] = test.Ticks;
  json["status"] = test.Status;
  json["exit_code"] = OrNull(test.ExitCode);
  json["signal"] = OrNull(test.Signal);
  json["killed_by"] = OrNull(test.KilledBy);
  json["memory_peak_bytes"] = OrNull(test.MemoryPeakBytes);
  json["output_bytes"] = test.OutputBytes;
  json["output"] = test.Output;
  // The reader keeps this shown form, so a record that is read and written again passes its
  // console text through ShownText twice.
  json["stdout"] = ShownText(test.Stdout);
  json["stderr"] = ShownText(test.Stderr);
  json["sha256"] = {{"input", test.InputSha256},
                    {"output", OrNull(test.OutputSha256)},
                    {"record", test.RecordSha256}};
  return json;
}

// Inside this namespace the name hides grader::Text, which is why RunFileName has to qualify that
// one.
std::string Text(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An integer member that fits `Value`, else `none`: a member of another type
// or range in a hand-made record is no number, never a crash.
template <typename Value>
std::optional<Value> Integer(const ordered_json& json, const char* key) {
  // The parser stores integers without a minus sign as unsigned and negative ones as signed, hence
  // the two range checks. For int, 3000000000 exceeds 2147483647 and gives nothing, -1 takes the
  // signed path and fits, and 2.0 is a floating number and is refused.
  const auto found = json.find(key);
  if (found == json.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Value>::max())) return std::nullopt;
    return static_cast<Value>(value);
  }
  const auto value = found->get<std::int64_t>();
  if (value < std::numeric_limits<Value>::min() || value > std::numeric_limits<Value>::max()) {
    return std::nullopt;
  }
  return static_cast<Value>(value);
}

// Unlike in the compilation record, the whole member is null when nothing was moved. The directory
// is written for people who read the file; ReadEarlier takes only the generation and the files, as
// EarlierDirectory can rebuild the path.
ordered_json EarlierJson(const EarlierFiles& earlier) {
  if (earlier.Generation == 0) return nullptr;
  return {{"generation", earlier.Generation},
          {"directory", EarlierDirectory(earlier.Generation)},
          {"files", earlier.Files}};
}

EarlierFiles ReadEarlier(const ordered_json& json) {
  EarlierFiles earlier;
  const auto found = json.find("earlier");
  if (found == json.end() || !found->is_object()) return earlier;
  earlier.Generation = Integer<int>(*found, "generation").value_or(0);
  if (earlier.Generation < 1) return {};  // no generation: nothing was moved
  const auto files = found->find("files");
  if (files != found->end() && files->is_array()) {
    for (const ordered_json& file : *files) {
      if (file.is_string()) earlier.Files.push_back(file.get<std::string>());
    }
  }
  return earlier;
}

// A negative or fractional number gives 0, as does a missing one, so a result of 0 does not prove
// that the record says 0.
std::uint64_t Count(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// Unlike Seconds, passes a negative number on as it stands.
double Real(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_number() ? found->get<double>() : 0;
}

// Without a "limits" object the record keeps its default limits. The space limit is written but
// not taken back.
void ReadLimits(const ordered_json& json, ExecutionRecord& record) {
  const auto limits = json.find("limits");
  if (limits == json.end() || !limits->is_object()) return;
  record.Io = Text(*limits, "io");
  record.TimeLimitSeconds = Real(*limits, "time_limit_seconds");
  record.CpuKillSeconds = Real(*limits, "cpu_kill_seconds");
  record.WallLimitSeconds = Real(*limits, "wall_seconds");
  record.MemoryBytes = Count(*limits, "memory_bytes");
  record.Processes = Integer<int>(*limits, "processes").value_or(0);
  record.OutputLimitBytes = Count(*limits, "output_bytes");
}

// The box's guards, members of "sandbox" since the second format.
void AddGuards(const BoxGuards& guards, ordered_json& sandbox) {
  sandbox["syscall_filter"] = guards.SyscallFilter;
  sandbox["one_process"] = guards.OneProcess;
}

// Lines are appended, so `guards` must come in empty. Records of the first format lack both
// members and end up with no filter lines and OneProcess false.
void ReadGuards(const ordered_json& sandbox, BoxGuards& guards) {
  const auto filter = sandbox.find("syscall_filter");
  if (filter != sandbox.end() && filter->is_array()) {
    for (const ordered_json& line : *filter) {
      if (line.is_string()) guards.SyscallFilter.push_back(line.get<std::string>());
    }
  }
  const auto one = sandbox.find("one_process");
  guards.OneProcess = one != sandbox.end() && one->is_boolean() && one->get<bool>();
}

}  // namespace

// Judges by the first bytes alone, not by file name or mode. The ELF mark is split into two
// literals because the E would otherwise be read as a further digit of the hex escape.
std::string ProgramKind(std::string_view bytes) {
  if (bytes.starts_with("\x7f"
                        "ELF"))
    return "elf";
  if (bytes.starts_with("#!")) {
    const std::size_t end = bytes.find('\n');
    // Only the first line counts. In "#!/bin/sh\r\n" the newline is at 10 and byte 9 is a carriage
    // return, which gives CrScriptKind; a script with no newline at all is a plain "script".
    return end != std::string_view::npos && end > 0 && bytes[end - 1] == '\r' ? CrScriptKind
                                                                              : "script";
  }
  // The sentence is itself the kind that goes into the record, and Runnable turns it down because
  // it matches none of the known kinds.
  return "not started: neither an ELF executable nor a #! script";
}

// Must stay in step with the strings ProgramKind returns: a new kind that can run has to be added
// here too. An empty kind, as from a record without one, is not runnable.
bool Runnable(std::string_view kind) {
  return kind == "elf" || kind == "script" || kind == CrScriptKind;
}

std::string EarlierDirectory(int generation) {
  return "old/" + std::to_string(generation);
}

// Builds each possible name, the task with .ki or .st and one test id character, and compares in
// upper case. If 1 is such a character, "SUM.KI1" matches for task "sum", while "sum.ki" and
// "sum.ki12" already fail on length.
bool RunFileName(std::string_view name, const std::string& task) {
  for (const char* kind : {".ki", ".st"}) {
    for (const char id : TestIdChars) {
      const std::string built = task + kind + id;
      if (name.size() == built.size() &&
          UpperCase(grader::Text(name)) == UpperCase(grader::Text(built))) {
        return true;
      }
    }
  }
  return false;
}

// In path order below the output directory. OpenExecutionRecords and the openat in
// ReadExecutionRecord walk the same layout on their own, so a change here must be made there as
// well.
std::vector<std::string> ExecutionDirectoryNames(const std::string& task,
                                                 const std::string& contestant) {
  return {ExecutionsName, task, contestant};
}

std::string ExecutionJson(const ExecutionRecord& record) {
  ordered_json json;
  json["format"] = Format;
  json["task"] = ShownText(record.Task);
  json["contestant"] = record.Contestant;
  json["complete"] = record.Complete;
  json["program"] = {{"sha256", OrNull(record.ProgramSha256)},
                     {"kind", record.ProgramKind},
                     {"compilation_sha256", OrNull(record.CompilationSha256)}};
  json["sandbox"] = {{"kind", record.SandboxKind},
                     {"bubblewrap", OrNull(record.Bubblewrap)},
                     {"cgroup", record.Cgroup},
                     {"uid", OrNull(record.Uid)},
                     {"weaker", record.Weaker}};
  // Adds to the sandbox object in place, so it must follow the assignment above, which would
  // otherwise replace what it added.
  AddGuards(record.Guards, json["sandbox"]);
  json["limits"] = {{"io", record.Io},
                    {"time_limit_seconds", record.TimeLimitSeconds},
                    {"cpu_kill_seconds", record.CpuKillSeconds},
                    {"wall_seconds", record.WallLimitSeconds},
                    {"memory_bytes", record.MemoryBytes},
                    {"processes", record.Processes},
                    {"output_bytes", record.OutputLimitBytes},
                    {"space_bytes", record.SpaceBytes}};
  json["earlier"] = EarlierJson(record.Earlier);
  json["provenance"] = ProvenanceJson(record.Origin);
  // Assigned before the loop so that a record without tests still holds an empty array; with the
  // member missing, the parser would not call the record readable.
  json["tests"] = ordered_json::array();
  for (const ExecutionTest& test : record.Tests) json["tests"].push_back(TestJson(test));
  return json.dump(2) + "\n";
}

bool WriteExecutionRecord(int directory, const ExecutionRecord& record, std::string& error) {
  return WriteFileAt(directory, ExecutionFileName, ExecutionJson(record), 0644, error);
}

// Lets a caller open the task's directory once and read many contestants through the overload that
// takes a descriptor. The error text is dropped; a failure shows only in the handle.
DirectoryHandle OpenExecutionRecords(const std::filesystem::path& out, const std::string& task) {
  std::string error;
  return OpenDirectories(out, {ExecutionsName, task}, false, error);
}

ExecutionRead ReadExecutionRecord(const std::filesystem::path& out, const std::string& task,
                                  const std::string& contestant) {
  // The temporary handle lives until the end of this statement, so the descriptor stays open for
  // the whole inner call.
  return ReadExecutionRecord(OpenExecutionRecords(out, task).Get(), contestant);
}

// Borrows `records` and leaves it open; only the contestant's own directory is owned here. A
// negative descriptor, as from a failed open, reads as "no record found".
ExecutionRead ReadExecutionRecord(int records, const std::string& contestant) {
  ExecutionRead read;
  if (records < 0) return read;
  const DirectoryHandle directory(
      ::openat(records, contestant.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A contestant's directory that is a symbolic link fails to open because of O_NOFOLLOW and so
  // counts as no record.
  if (!directory.Open()) return read;
  if (::faccessat(directory.Get(), ExecutionFileName, F_OK, AT_SYMLINK_NOFOLLOW) != 0) return read;
  read.Found = true;
  const auto bytes = ReadFileAt(directory.Get(), ExecutionFileName, RecordLimit);
  if (!bytes) return read;
  ParseExecutionRecord(*bytes, read);
  return read;
}

ExecutionRead ReadExecutionFile(const std::filesystem::path& file) {
  ExecutionRead read;
  // A bare file name has an empty parent, which open would refuse, so the current directory stands
  // in. The parent may be a symbolic link here, unlike a contestant's directory above.
  const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
  const DirectoryHandle directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.Open()) return read;
  const std::string name = file.filename().string();
  if (::faccessat(directory.Get(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) return read;
  read.Found = true;
  const auto bytes = ReadFileAt(directory.Get(), name, RecordLimit);
  if (bytes) ParseExecutionRecord(*bytes, read);
  return read;
}

// Fills read.Record as it goes and appends to its lists, so `read` must be fresh. An early return
// can leave some fields filled while Readable stays false.
void ParseExecutionRecord(const std::string& bytes, ExecutionRead& read) {
  const ordered_json json = ParseJsonStrictly<ordered_json>(bytes);
  if (!json.is_object()) return;
  const std::string format = Text(json, "format");
  // An unknown or missing format stops here, before any field is touched.
  if (std::find(FormatsRead.begin(), FormatsRead.end(), format) == FormatsRead.end()) return;
  ExecutionRecord& record = read.Record;
  record.Task = Text(json, "task");
  record.Contestant = Text(json, "contestant");
  const auto complete = json.find("complete");
  record.Complete = complete != json.end() && complete->is_boolean() && complete->get<bool>();
  const auto sandbox = json.find("sandbox");
  if (sandbox != json.end() && sandbox->is_object()) {
    record.SandboxKind = Text(*sandbox, "kind");
    const auto weaker = sandbox->find("weaker");
    if (weaker != sandbox->end() && weaker->is_array()) {
      for (const ordered_json& line : *weaker) {
        if (line.is_string()) record.Weaker.push_back(line.get<std::string>());
      }
    }
    ReadGuards(*sandbox, record.Guards);
  }
  record.Earlier = ReadEarlier(json);
  // What the words of a run's ending are made of, besides, and the
  // program's provenance.
  const auto program = json.find("program");
  if (program != json.end() && program->is_object()) {
    record.ProgramKind = Text(*program, "kind");
    record.ProgramSha256 = Text(*program, "sha256");
    record.CompilationSha256 = Text(*program, "compilation_sha256");
  }
  ReadLimits(json, record);
  record.Origin = ReadProvenance(json);
  const auto tests = json.find("tests");
  // The tests are the one part that cannot be left out: by now the other fields are filled, but
  // without this array the record is not readable.
  if (tests == json.end() || !tests->is_array()) return;
  for (const ordered_json& entry : *tests) {
    // One entry that is no object rejects the whole record, whereas a bad member inside an entry
    // costs only that field. Tests before it remain in the list.
    if (!entry.is_object()) return;
    ExecutionTest test;
    test.Test = Integer<int>(entry, "test").value_or(0);
    test.Id = Text(entry, "id");
    // A value outside 32 bits becomes 0 here, not a truncated number.
    test.Ticks = Integer<std::int32_t>(entry, "ticks").value_or(0);
    test.Status = Integer<std::int32_t>(entry, "status").value_or(0);
    test.CpuSeconds = Seconds(entry, "cpu_seconds");
    test.WallSeconds = Seconds(entry, "wall_seconds");
    test.KilledBy = Text(entry, "killed_by");
    // These two stay optional, so a missing signal or exit code is not confused with 0.
    test.Signal = Integer<int>(entry, "signal");
    test.ExitCode = Integer<int>(entry, "exit_code");
    test.Output = Text(entry, "output");
    ReadBoxStart(entry, test);
    test.Stdout = Text(entry, "stdout");  // in their shown form
    test.Stderr = Text(entry, "stderr");
    const auto digests = entry.find("sha256");
    if (digests != entry.end() && digests->is_object()) {
      test.OutputSha256 = Text(*digests, "output");
      test.RecordSha256 = Text(*digests, "record");
    }
    record.Tests.push_back(std::move(test));
  }
  // Reached only after every entry was accepted; an empty array passes as well.
  read.Readable = true;
}

}  // namespace grader::tool
