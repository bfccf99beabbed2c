// One part of a list of jobs, for spreading a contest over several runs.
#pragma once

#include <optional>
#include <string_view>

namespace grader::tool {

struct Shard {
  int Index = 0;  // from 0
  int Count = 1;
};

// Parses "I/N" with 0 <= I < N.
std::optional<Shard> ParseShard(std::string_view text);

}  // namespace grader::tool
