// The grader that belongs to this gradkit: installed as lib/gradkit/grader
// beside gradkit's prefix, or built as checker/grader beside the build's
// tool/gradkit.
#pragma once

#include <filesystem>
#include <optional>

namespace grader::tool {

// The grader beside the running gradkit, made absolute without links
// resolved; nullopt when neither place holds an executable file.
std::optional<std::filesystem::path> GraderBesideGradkit();

// True when `placed` (a link is followed) is the grader `grader`: the same
// file, or a copy with the same bytes.
bool IsSameGrader(const std::filesystem::path& placed, const std::filesystem::path& grader);

}  // namespace grader::tool
