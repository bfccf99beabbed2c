// A file of a contestant's directory, reached through a handle of that
// directory and found there by the grader's name rules: never by a path
// built (and perhaps cut) from the directory's name, never through a
// symbolic link, and only a regular file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tool/contest/contest_layout.h"

namespace grader::tool {

struct ContestantFile {
  bool Found = false;   // an entry takes the name
  std::string Problem;  // why the directory or the entry cannot be read; empty when read
  std::string Name;     // the entry as it is spelled
  std::string Bytes;    // its bytes when read
};

// Opens the contestant's directory as a handle (closed on exec), or -1 with
// `problem` set.
int OpenContestantDirectory(const Contestant& contestant, std::string& problem);

// The file that the grader, working in the contestant's directory, takes
// for `name`; at most `limit` bytes are read. `directory` is a handle of
// that directory open already, or -1 to open it.
ContestantFile ReadContestantFile(const Contestant& contestant, std::string_view name,
                                  std::size_t limit, int directory = -1);

}  // namespace grader::tool
