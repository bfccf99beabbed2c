/*
 * Claims a directory by drawing random names until one did not exist before, and deletes the whole
 * tree with the object.
 */
#include "tool/system/scratch_dir.h"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace grader::tool {
namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code code;
  const fs::path base = fs::temp_directory_path(code);
  if (code) return;
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(random()));
    const fs::path candidate = base / (std::string(prefix) + suffix);
    // For a directory that already exists create_directory returns false without an error, so
    // another name is drawn.
    if (fs::create_directory(candidate, code) && !code) path_ = candidate;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace grader::tool
