// Contest trees for the tests of gradkit grade and report: the example
// contest copied with its grader placed, and graders written as small
// shell scripts. Header only: it runs the gradkit program of the tool's tests.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace grader::testing {

inline std::filesystem::path SourceDirectory() {
  return GRADER_SOURCE_DIR;
}

// The bytes of `path`; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file under `root` by its relative path, with its bytes.
inline std::map<std::string, std::string> TreeBytes(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      tree[std::filesystem::relative(entry.path(), root).string()] = FileBytes(entry.path());
    }
  }
  return tree;
}

// Copies the example contest to `contest` and places the built grader as
// data/macska.exe, a symbolic link as an organiser would make it.
inline void CopyExampleContest(const std::filesystem::path& contest) {
  namespace fs = std::filesystem;
  fs::copy(SourceDirectory() / "examples" / "contest", contest, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(contest)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
  fs::create_symlink(GraderProgram(), contest / "data" / "macska.exe");
}

// A contest of the one task macska with two tests in which the mouse has no
// way out, its time limit `limit` seconds, and the built grader placed.
inline void WriteTwoTestContest(const std::filesystem::path& contest, const std::string& limit) {
  const std::filesystem::path data = contest / "data";
  WriteBytes(data / "verseny.dat", CrLf({"1", "macska", limit, "2", "1", "1 1"}));
  for (const std::string id : {"1", "2"}) {
    WriteBytes(data / ("macska.be" + id), CrLf({"3 2", "1 2", "2 3 1 5", "1 3 1 1"}));
    WriteBytes(data / ("macska.ki" + id), CrLf({"0"}));
  }
  std::filesystem::create_symlink(GraderProgram(), data / "macska.exe");
}

// A contestant of that contest who answers both tests right (0), each run
// recorded with the time record `time1` and `time2`.
inline void WriteTwoTestAnswers(const std::filesystem::path& directory, const std::string& time1,
                                const std::string& time2) {
  WriteBytes(directory / "macska.exe", "program");
  WriteBytes(directory / "macska.ki1", CrLf({"0"}));
  WriteBytes(directory / "macska.ki2", CrLf({"0"}));
  WriteBytes(directory / "macska.st1", time1);
  WriteBytes(directory / "macska.st2", time2);
}

// Writes an executable shell script as a task's grader.
inline void WriteScriptGrader(const std::filesystem::path& path, const std::string& body) {
  WriteBytes(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

// Runs gradkit with `arguments` in `workDir`, with NO_COLOR unset.
inline RunResult Gradkit(const std::vector<std::string>& arguments,
                         const std::filesystem::path& workDir,
                         std::vector<std::string> environment = {}) {
  std::vector<std::string> command{GRADKIT_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, workDir, environment);
}

}  // namespace grader::testing
