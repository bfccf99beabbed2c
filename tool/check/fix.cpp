#include "tool/check/fix.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "grading/contest_file.h"
#include "grading/test_preparation.h"
#include "tool/check/files.h"
#include "tool/check/lines.h"
#include "tool/grader_step.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  const auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end();
}

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Makes `outDir` ready for the copy, or says why it cannot be used.
bool PrepareOutDir(const fs::path& dataDir, const fs::path& outDir, std::string& error) {
  std::error_code code;
  const fs::path data = fs::canonical(dataDir, code);
  if (code) {
    error = fmt::format("cannot read {}: {}", dataDir.string(), code.message());
    return false;
  }
  const fs::path out = fs::weakly_canonical(outDir, code);
  if (code || IsWithin(out, data)) {
    error =
        fmt::format("{} lies inside the data directory, which is never written", outDir.string());
    return false;
  }
  if (fs::exists(fs::symlink_status(outDir, code))) {
    if (!fs::is_directory(outDir, code) || !fs::is_empty(outDir, code) || code) {
      error = fmt::format("{} exists and is not an empty directory", outDir.string());
      return false;
    }
    return true;
  }
  fs::create_directories(outDir, code);
  if (code) {
    error = fmt::format("cannot create {}: {}", outDir.string(), code.message());
    return false;
  }
  return true;
}

// The names, relative to the data directory, of the task's test files that
// the grader reads, found with the contest file of the fixed copy.
std::set<std::string> TestFiles(const fs::path& dataDir, const fs::path& outDir,
                                std::string_view task) {
  std::set<std::string> names;
  const ContestRead contest = ReadContestData(outDir);
  const ContestEntry* entry = FindTaskEntry(contest, task);
  if (entry == nullptr) return names;
  const int tests = std::clamp<int>(entry->TestCount, 0, static_cast<int>(MaxTests));
  for (int t = 1; t <= tests; ++t) {
    for (const std::string_view kind : {".be", ".ki"}) {
      std::string built(entry->Name.View());
      built += kind;
      built += TestIdChars[static_cast<std::size_t>(t - 1)];
      const DataFile file = LocateDataFile(dataDir, built);
      if (file.Found) names.insert(file.Name);
    }
  }
  return names;
}

}  // namespace

bool WriteFixedCopy(const fs::path& dataDir, const fs::path& outDir,
                    const std::vector<std::string>& tasks, std::string& error) {
  if (!PrepareOutDir(dataDir, outDir, error)) return false;

  const DataFile contest = LocateDataFile(dataDir, ContestFileName);
  if (contest.Found && !WriteBytes(outDir / contest.Name, WithCrLf(contest.Bytes))) {
    error = fmt::format("cannot write {}", (outDir / contest.Name).string());
    return false;
  }
  std::set<std::string> fixed;
  for (const std::string& task : tasks) fixed.merge(TestFiles(dataDir, outDir, task));

  std::error_code code;
  for (fs::recursive_directory_iterator it(dataDir, code), end; !code && it != end;
       it.increment(code)) {
    const fs::path relative = it->path().lexically_relative(dataDir);
    const fs::path target = outDir / relative;
    const std::string name = relative.string();
    if (contest.Found && name == contest.Name) continue;
    std::error_code entryCode;
    if (it->is_symlink(entryCode) && it->is_directory(entryCode)) {
      fs::copy_symlink(it->path(), target, entryCode);
    } else if (it->is_directory(entryCode)) {
      fs::create_directory(target, entryCode);
    } else if (it->is_regular_file(entryCode)) {
      if (fixed.count(name) != 0) {
        if (!WriteBytes(target, WithCrLf(ReadWholeFile(it->path())))) {
          entryCode = std::make_error_code(std::errc::io_error);
        }
      } else {
        fs::copy_file(it->path(), target, entryCode);
      }
    }
    if (entryCode) {
      error = fmt::format("cannot copy {}: {}", it->path().string(), entryCode.message());
      return false;
    }
  }
  if (code) {
    error = fmt::format("cannot read {}: {}", dataDir.string(), code.message());
    return false;
  }
  return true;
}

}  // namespace grader::tool
