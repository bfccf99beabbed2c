// Where a contest lies and what it holds: its data directory with the
// contest file and the placed graders, and one directory per contestant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/stored_real.h"
#include "tool/contest/grade_shape.h"
#include "tool/contest/grader_step.h"

namespace grader::tool {

struct ContestPaths {
  std::filesystem::path Data;         // CONTEST/data unless named
  std::filesystem::path Contestants;  // CONTEST/contestants unless named
  std::filesystem::path Out;          // CONTEST/results unless named
};

ContestPaths DefaultPaths(const std::filesystem::path& contest);

// One task of the contest file, as the grader of that name takes it.
struct ContestTask {
  std::string Name;  // the name line as written; the grade file is Name + ".grd"
  GradeShape Shape;
  StoredReal TimeLimit;                           // as the grader stores it
  std::vector<std::vector<std::int16_t>> Points;  // [row - 1][test - 1]
  bool Placed = false;                            // a grader is placed for it in the data directory
  std::string Grader;                             // then the path it is started by
};

struct ContestTasks {
  bool Read = false;               // the contest file was read whole
  std::string Error;               // otherwise why not
  std::vector<ContestTask> Tasks;  // in the contest file's order, each name once
  std::vector<std::string> Notes;  // entries left out, and why
};

// Reads the contest file with the grader's reader and finds, for each task,
// the grader placed as <task>.exe by the grader's name rules.
ContestTasks ReadContestTasks(const std::filesystem::path& dataDir);

struct Contestant {
  std::string Name;                 // the directory's name, bytes as they are
  std::filesystem::path Directory;  // its path
};

struct ContestantList {
  bool Read = false;
  std::string Error;
  std::vector<Contestant> Contestants;  // by name, byte by byte
  std::vector<std::string> Notes;       // entries skipped, and why
};

// The contestant directories; an entry that is a symbolic link or not a
// directory is skipped with a note.
ContestantList ListContestants(const std::filesystem::path& directory);

// The file `file` of the contestant's directory `directory`, found as the
// grader finds the names it builds in its working directory.
std::filesystem::path ContestantFilePath(const std::filesystem::path& directory,
                                         std::string_view file);

// True when `inner` lies in `outer` or is it (both made absolute, links of
// existing parts resolved).
bool PathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace grader::tool
