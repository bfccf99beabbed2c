/*
 * Finds the grader program that belongs to the running gradkit and tells whether a placed file is
 * that same grader. The search goes by the executable's own location, so neither the working
 * directory nor PATH matters. The comparison tries file identity first and reads contents only
 * when that does not settle it.
 */
#include "tool/contest/grader_location.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <system_error>

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

// Where the grader lies, seen from the directory that holds gradkit.
constexpr std::array<std::string_view, 2> GraderPlaces = {
    "../lib/gradkit/grader",  // installed: PREFIX/bin/gradkit
    "../checker/grader",      // built: BUILD/tool/gradkit
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const auto size = fs::file_size(a, error);
  if (error || fs::file_size(b, error) != size || error) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::array<char, 1 << 16> one{};
  std::array<char, 1 << 16> two{};
  // A file of 70000 bytes takes two rounds, 65536 and 4464, the short read setting end-of-file. A
  // read error ends the loop without end-of-file, and the result is then false.
  while (first && second) {
    first.read(one.data(), one.size());
    second.read(two.data(), two.size());
    if (first.gcount() != second.gcount() ||
        !std::equal(one.begin(), one.begin() + first.gcount(), two.begin())) {
      return false;
    }
  }
  return first.eof() && second.eof();
}

}  // namespace

std::optional<fs::path> GraderBesideGradkit() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::string_view place : GraderPlaces) {
    // From /usr/bin/gradkit the first place gives /usr/lib/gradkit/grader.
    const fs::path candidate = (self.parent_path() / place).lexically_normal();
    // A directory can pass the X_OK test too, hence the check for a regular file.
    if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

bool IsSameGrader(const fs::path& placed, const fs::path& grader) {
  std::error_code error;
  if (!fs::is_regular_file(placed, error)) return false;
  if (fs::equivalent(placed, grader, error) && !error) return true;
  return SameBytes(placed, grader);
}

}  // namespace grader::tool
