// The jury's own programs of a contest: JURY/<task>/<expected>/<name>.<ext>,
// each a source in a language of compile or a program as it is, filed by
// the verdict it is meant to get.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tool/contest/contest_layout.h"
#include "tool/verify/jury_verdict.h"

namespace grader::tool {

struct JuryProgram {
  const ContestTask* Task = nullptr;
  std::string Folder;  // the task's folder in the jury folder, as it is spelled
  Expected Filed = Expected::Accepted;
  std::string File;       // the file's name, bytes as they are
  std::string Name;       // without its extension: the directory its runs go to
  std::string Extension;  // without the dot; empty for a program as it is
  std::string Bytes;
  std::string Problem;  // why it cannot be verified; empty when it can
};

struct JuryFolder {
  bool Read = false;
  std::string Error;                  // why the folder cannot be read
  std::vector<JuryProgram> Programs;  // task by task, then by verdict and name
  std::vector<std::string> Problems;  // entries that are no jury program's, each a line
};

// A program handed in as it is: no extension, or ".exe".
bool ProgramAsItIs(const std::string& extension);

// Why `name` (a file's name without its extension) cannot name a jury
// program's directory: empty, a leading "." or "-", or a control byte.
std::string NameProblem(const std::string& name);

// The jury's programs of the tasks `chosen` of `contest`; a task's folder
// is matched to its task as the grader matches its own name.
JuryFolder ReadJuryFolder(const std::filesystem::path& jury, const ContestTasks& contest,
                          const std::vector<const ContestTask*>& chosen);

}  // namespace grader::tool
