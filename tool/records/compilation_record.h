// The compilation record of one task and contestant: which source was
// compiled, by which compiler and command, in which box and under which
// limits, how it ended, what the compiler said, and the digest of the
// program it made. Written before the contestant's directory is touched,
// completed once the program is placed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tool/records/execution_record.h"

namespace grader::tool {

// The messages kept of a compilation, its standard error then its output.
constexpr std::size_t MessagesKept = 64 * 1024;

struct CompilationRecord {
  std::string Task;
  std::string Contestant;  // as the job list shows it
  bool Complete = false;
  std::string Source;  // its name, shown as ShownText shows it
  std::string SourceSha256;
  std::string Language;
  std::string Compiler;              // its version line
  std::vector<std::string> Command;  // as run in the box
  std::string SandboxKind;
  std::string Bubblewrap;
  std::string Cgroup;
  std::optional<unsigned> Uid;
  std::vector<std::string> Weaker;
  double CpuLimitSeconds = 0;
  double WallLimitSeconds = 0;
  std::uint64_t MemoryBytes = 0;
  int Processes = 0;  // where a cgroup counts them; else the note says what bounds them
  std::string ProcessesNote;
  std::uint64_t OutputLimitBytes = 0;
  std::uint64_t SpaceBytes = 0;
  // "compiled", "compile error", "limit: cpu" (wall, memory, output,
  // processes), or "not compiled: why".
  std::string Result;
  std::optional<int> ExitCode;
  std::optional<int> Signal;
  double CpuSeconds = 0;
  double WallSeconds = 0;
  std::string Messages;
  std::string ProgramSha256;  // empty when no program was made
  std::string Program;        // its name in the contestant's directory
  EarlierFiles Earlier;       // the program handed in or made before, kept under old/<n>/
};

constexpr const char* CompilationFileName = "compilation.json";
constexpr const char* CompilationsName = "compilations";

std::string CompilationJson(const CompilationRecord& record);

// What a later step needs of a compilation record: its digest, its result,
// the first lines of its messages and the program it made.
struct CompilationRead {
  bool Found = false;     // a record is there
  bool Readable = false;  // and was read
  std::string RecordSha256;
  bool Complete = false;
  std::string Result;
  std::string ProgramSha256;
  std::vector<std::string> Messages;  // shown already
};

// OUT/compilations/<task>/<contestant>/compilation.json, names as they are.
CompilationRead ReadCompilationRecord(const std::filesystem::path& out, const std::string& task,
                                      const std::string& contestant);
bool WriteCompilationRecord(int directory, const CompilationRecord& record, std::string& error);

}  // namespace grader::tool
