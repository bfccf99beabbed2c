// The execution record of one task and contestant: how the contestant's
// program was run on each test, by whom it was boxed and with which limits,
// and the digest of every file the run left. The runner writes it; grading
// trusts a contestant's outputs only as far as it vouches for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/records/provenance.h"
#include "tool/system/directory_files.h"

namespace grader::tool {

struct ExecutionTest {
  int Test = 0;    // from 1
  std::string Id;  // the test's id in file names
  double CpuSeconds = 0;
  double WallSeconds = 0;
  std::int32_t Ticks = 0;
  std::int32_t Status = 0;
  std::optional<int> ExitCode;
  std::optional<int> Signal;
  std::string KilledBy;  // "cpu", "wall", "memory", "output", "processes", or empty
  std::optional<std::uint64_t> MemoryPeakBytes;
  std::uint64_t OutputBytes = 0;
  std::string Output;  // "written", "absent" or "refused: why"
  std::string Stdout;  // the first bytes of each; read back, in their shown form
  std::string Stderr;
  std::string InputSha256;
  std::string OutputSha256;  // empty when no output was written
  std::string RecordSha256;
  // The processor time of the box's own start (bubblewrap and the launcher,
  // up to the program's exec), not counted in CpuSeconds; none when the
  // program was not started.
  std::optional<double> BoxStartCpuSeconds;
};

// The earlier outputs and time records a run moves out of the contestant's
// directory, into OUT/executions/<task>/<contestant>/old/<Generation>/.
// Recorded before anything moves, so that a run ended part way is finished
// by the next one.
struct EarlierFiles {
  int Generation = 0;              // from 1; 0 when nothing was there to move
  std::vector<std::string> Files;  // their names, shown as ShownText shows them
};

// What closes the box beyond its mounts and limits: what its system-call
// filter refuses, and whether the program got one process only.
struct BoxGuards {
  std::vector<std::string> SyscallFilter;  // empty: no filter
  bool OneProcess = false;
};

struct ExecutionRecord {
  std::string Task;
  std::string Contestant;  // as the job list shows it
  bool Complete = false;
  std::string ProgramSha256;
  std::string ProgramKind;  // "elf", "script", or why it was not started
  std::string SandboxKind;  // "bubblewrap" or "none"
  std::string Bubblewrap;   // its version
  std::string Cgroup;       // "v2", "v1" or "none"
  std::optional<unsigned> Uid;
  std::vector<std::string> Weaker;  // every limit held less strictly than asked
  BoxGuards Guards;
  std::string Io;  // "files" or "stdio"
  double TimeLimitSeconds = 0;
  double CpuKillSeconds = 0;
  double WallLimitSeconds = 0;
  std::uint64_t MemoryBytes = 0;
  int Processes = 0;
  std::uint64_t OutputLimitBytes = 0;
  std::uint64_t SpaceBytes = 0;
  Provenance Origin;  // where and by what it was run
  std::vector<ExecutionTest> Tests;
  EarlierFiles Earlier;
  // The compilation the program came from: its record's digest, empty when
  // the program was handed in as it is.
  std::string CompilationSha256;
};

// True for a name of an output or time record of the task, of any test id
// and in any case of a-z: the files a run of the task owns.
bool RunFileName(std::string_view name, const std::string& task);

// The program kind of a #! script whose first line ends in CR LF: it runs
// as a script, and the kernel looks for an interpreter whose name ends in CR.
constexpr const char* CrScriptKind = "script, its #! line ending in CR LF";

// The kind of a program of these bytes as the runner starts it: "elf",
// "script", CrScriptKind, or why it is not started.
std::string ProgramKind(std::string_view bytes);
bool Runnable(std::string_view kind);

// The directory of a record's earlier files, relative to its own: old/<N>.
std::string EarlierDirectory(int generation);

// OUT/executions/<task>/<contestant>, the names as they are.
std::vector<std::string> ExecutionDirectoryNames(const std::string& task,
                                                 const std::string& contestant);

constexpr const char* ExecutionFileName = "execution.json";

// The record as JSON, fields in a fixed order.
std::string ExecutionJson(const ExecutionRecord& record);

// Writes the record whole into the directory open as `directory`.
bool WriteExecutionRecord(int directory, const ExecutionRecord& record, std::string& error);

// What the grade needs back from a record: the execution record of the task
// and contestant under `out`, if there is one.
struct ExecutionRead {
  bool Found = false;     // a record is there
  bool Readable = false;  // and it is a complete document of a format read here
  ExecutionRecord Record;
};

ExecutionRead ReadExecutionRecord(const std::filesystem::path& out, const std::string& task,
                                  const std::string& contestant);

// OUT/executions/<task>, opened once to read the records of many
// contestants; not open when there is none.
DirectoryHandle OpenExecutionRecords(const std::filesystem::path& out, const std::string& task);

// The record of the contestant in `records`, a handle from
// OpenExecutionRecords (or -1: none).
ExecutionRead ReadExecutionRecord(int records, const std::string& contestant);

// The record in the file at `file`, wherever it is kept.
ExecutionRead ReadExecutionFile(const std::filesystem::path& file);

// The record in `bytes`, into `read` (Readable when it is one).
void ParseExecutionRecord(const std::string& bytes, ExecutionRead& read);

}  // namespace grader::tool
