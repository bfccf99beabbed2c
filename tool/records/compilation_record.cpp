/*
 * Turns a compilation record into indented JSON and reads back the part that later steps use.
 * Writing builds the whole text first and then stores it relative to an open directory; reading
 * opens the directories from the output root downwards, parses strictly and copies single members.
 * The reader reports no errors: it returns early, and Found and Readable tell how far it came.
 * Empty optional values are written as null, which reads back as empty text.
 */
#include "tool/records/compilation_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tool/records/sha256.h"
#include "tool/records/strict_json.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

using nlohmann::ordered_json;

constexpr const char* Format = "gradkit-compilation-1";
constexpr std::size_t RecordLimit = 1 << 22;

// A missing key, a null and a value of another type all give empty text, so callers cannot tell
// them apart.
std::string TextOf(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ordered_json OrNull(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

template <typename Value>
ordered_json OrNull(const std::optional<Value>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

std::string CompilationJson(const CompilationRecord& record) {
  // Keeps keys in the order they are inserted, so the order of these statements is the order in
  // the file.
  ordered_json json;
  json["format"] = Format;
  // Task and the command words are put into shown form here; the contestant and the source name
  // arrive in that form already. A text field added here must be valid UTF-8, since dump throws on
  // anything else.
  json["task"] = ShownText(record.Task);
  json["contestant"] = record.Contestant;
  json["complete"] = record.Complete;
  json["source"] = {{"name", record.Source}, {"sha256", OrNull(record.SourceSha256)}};
  json["language"] = record.Language;
  json["compiler"] = record.Compiler;
  ordered_json command = ordered_json::array();
  for (const std::string& word : record.Command) command.push_back(ShownText(word));
  json["command"] = command;
  ordered_json weaker = ordered_json::array();
  for (const std::string& line : record.Weaker) weaker.push_back(line);
  json["sandbox"] = {{"kind", record.SandboxKind},
                     {"bubblewrap", OrNull(record.Bubblewrap)},
                     {"cgroup", record.Cgroup},
                     {"uid", OrNull(record.Uid)},
                     {"weaker", weaker}};
  json["limits"] = {{"cpu_seconds", record.CpuLimitSeconds},
                    {"wall_seconds", record.WallLimitSeconds},
                    {"memory_bytes", record.MemoryBytes},
                    {"processes", record.Processes},
                    {"processes_note", OrNull(record.ProcessesNote)},
                    {"output_bytes", record.OutputLimitBytes},
                    {"space_bytes", record.SpaceBytes}};
  json["result"] = record.Result;
  json["exit_code"] = OrNull(record.ExitCode);
  json["signal"] = OrNull(record.Signal);
  json["cpu_seconds"] = record.CpuSeconds;
  json["wall_seconds"] = record.WallSeconds;
  // One shown line each, so that the record reads as the compiler wrote.
  ordered_json lines = ordered_json::array();
  for (std::size_t at = 0; at < record.Messages.size();) {
    // The min turns "not found" into the end of the text. For "a\nb\n" the lines are [0,1) and
    // [2,3), then `at` is 4 and the loop ends, so a final newline adds no empty line, while empty
    // lines in between are kept.
    const std::size_t end = std::min(record.Messages.find('\n', at), record.Messages.size());
    lines.push_back(ShownText(record.Messages.substr(at, end - at)));
    at = end + 1;
  }
  json["messages"] = lines;
  json["program"] = {{"name", OrNull(record.Program)}, {"sha256", OrNull(record.ProgramSha256)}};
  ordered_json files = ordered_json::array();
  for (const std::string& name : record.Earlier.Files) files.push_back(name);
  // Written even when nothing was kept; generation 0 then shows as null.
  json["earlier"] = {
      {"generation",
       record.Earlier.Generation ? ordered_json(record.Earlier.Generation) : ordered_json(nullptr)},
      {"files", files}};
  return json.dump(2) + "\n";
}

bool WriteCompilationRecord(int directory, const CompilationRecord& record, std::string& error) {
  return WriteFileAt(directory, CompilationFileName, CompilationJson(record), 0644, error);
}

CompilationRead ReadCompilationRecord(const std::filesystem::path& out, const std::string& task,
                                      const std::string& contestant) {
  CompilationRead read;
  std::string error;
  const DirectoryHandle directory =
      OpenDirectories(out, {CompilationsName, task, contestant}, false, error);
  if (!directory.Open()) return read;
  // Looks at the name itself, so a dangling link counts as found and is then told apart from an
  // absent record by Readable staying false.
  if (::faccessat(directory.Get(), CompilationFileName, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    return read;
  }
  read.Found = true;
  const auto bytes = ReadFileAt(directory.Get(), CompilationFileName, RecordLimit);
  if (!bytes) return read;
  const nlohmann::json json = ParseJsonStrictly(*bytes);
  if (!json.is_object() || TextOf(json, "format") != Format) return read;
  // Taken over the bytes as read, not over the parsed JSON, so a mere change of spacing gives
  // another digest.
  read.RecordSha256 = Sha256Hex(*bytes);
  const auto complete = json.find("complete");
  // Only a literal true counts; 1 or "true" leaves the record incomplete.
  read.Complete = complete != json.end() && complete->is_boolean() && complete->get<bool>();
  read.Result = TextOf(json, "result");
  const auto program = json.find("program");
  if (program != json.end() && program->is_object())
    read.ProgramSha256 = TextOf(*program, "sha256");
  const auto messages = json.find("messages");
  if (messages != json.end() && messages->is_array()) {
    for (const nlohmann::json& line : *messages) {
      if (line.is_string()) read.Messages.push_back(line.get<std::string>());
    }
  }
  // Set last. A record of the right format is readable even when its result, program or messages
  // are missing; those fields just stay empty.
  read.Readable = true;
  return read;
}

}  // namespace grader::tool
