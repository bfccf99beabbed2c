/*
 * Gives each test its own directory on disk, puts input files and the grader into it, starts the
 * grader there and reads back what it left. The constructor fixes root_, and the other methods
 * resolve their paths against it until the destructor deletes the tree. The free functions build
 * the byte strings that tests write or compare, and check the console text of a run.
 */
#include "tests/support/temp_tree.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "tests/support/command.h"

namespace grader::testing {
namespace fs = std::filesystem;

fs::path GraderProgram() {
  return GRADER_PROGRAM;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string TimeRecord(std::int32_t ticks, std::int32_t status) {
  std::string bytes;
  for (const std::int32_t value : {ticks, status}) {
    // Taken as unsigned, a negative value yields its two's complement bytes: -1 gives FF FF FF FF,
    // and 183 gives B7 00 00 00.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  }
  return bytes;
}

bool IsStopLine(std::string_view console, int number, std::string_view group) {
  std::string digits = std::to_string(number);
  // Pads to three digits, so 5 becomes "005"; the size check keeps the unsigned subtraction from
  // wrapping for longer numbers.
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  const std::string first = group.empty() ? "[0-9A-F]{4}" : std::string(group);
  const std::regex line("Runtime error " + digits + " at " + first + ":[0-9A-F]{4}\\.\r\n");
  // The match must cover the whole view, so extra output before or after the line gives false.
  return std::regex_match(console.begin(), console.end(), line);
}

std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "grader-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the buffer must be writable and holds the real name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(Data());
  fs::create_directories(Work());
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Files made read-only by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows links, so without this test a link from LinkGrader would alter
    // the built grader itself.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

fs::path TempTree::Write(const fs::path& path, std::string_view bytes) const {
  const fs::path full = root_ / path;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::string TempTree::Read(const fs::path& path) const {
  std::ifstream in(root_ / path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempTree::Exists(const fs::path& path) const {
  std::error_code ignored;
  // Looks at the link itself, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(root_ / path, ignored));
}

fs::path TempTree::LinkGrader(const std::string& name) const {
  const fs::path link = Data() / name;
  // Throws if the name is already taken, whereas CopyGrader overwrites an existing file.
  fs::create_symlink(GraderProgram(), link);
  return link;
}

fs::path TempTree::CopyGrader(const std::string& name) const {
  const fs::path copy = Data() / name;
  fs::copy_file(GraderProgram(), copy, fs::copy_options::overwrite_existing);
  return copy;
}

RunResult TempTree::Run(const fs::path& program, const fs::path& workDir,
                        const std::string& argumentZero,
                        const std::vector<std::string>& environment) const {
  const std::string zero = argumentZero.empty() ? program.string() : argumentZero;
  return RunProgram(program, {zero}, workDir.empty() ? Work() : workDir, environment);
}

}  // namespace grader::testing
