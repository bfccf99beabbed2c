// Files with holes, read and written through directory handles: every byte
// reads as it is, and the holes stay holes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/temp_tree.h"
#include "tool/system/directory_files.h"

namespace grader::testing {
namespace {

constexpr off_t MiB = 1 << 20;

// A file of `size` bytes with `pieces` written at their offsets, holes elsewhere.
struct Holed {
  off_t Size;
  std::vector<std::pair<off_t, std::string>> Pieces;
};

std::string Expected(const Holed& file) {
  std::string bytes(static_cast<std::size_t>(file.Size), '\0');
  for (const auto& [at, piece] : file.Pieces)
    bytes.replace(static_cast<std::size_t>(at), piece.size(), piece);
  return bytes;
}

TEST(HoledFiles, ReadAsTheyAreAndWrittenWithTheirHoles) {
  const Holed files[] = {
      {0, {}},
      {16 * MiB, {}},                                   // all hole
      {4 * MiB, {{0, "start"}}},                        // data, then a hole to the end
      {4 * MiB, {{4 * MiB - 3, "end"}}},                // a hole, then data at the end
      {8 * MiB, {{MiB, "one"}, {5 * MiB + 7, "two"}}},  // holes between
      {10, {{0, "0123456789"}}},                        // no hole at all
  };
  TempTree tree;
  const tool::DirectoryHandle directory(
      ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory.Open());
  int index = 0;
  for (const Holed& file : files) {
    const std::string name = "holed" + std::to_string(index++);
    const std::string path = (tree.Root() / name).string();
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(handle, 0);
    for (const auto& [at, piece] : file.Pieces) {
      ASSERT_EQ(::pwrite(handle, piece.data(), piece.size(), at),
                static_cast<ssize_t>(piece.size()));
    }
    ASSERT_EQ(::ftruncate(handle, file.Size), 0);
    const auto read = tool::ReadHoledFile(handle, static_cast<std::size_t>(file.Size));
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(*read, Expected(file)) << name;
    // A limit one byte short refuses it (none is short for an empty file).
    const auto shortLimit = static_cast<std::size_t>(std::max<off_t>(file.Size - 1, 0));
    EXPECT_EQ(tool::ReadHoledFile(handle, shortLimit).has_value(), file.Size == 0) << name;
    ::close(handle);

    std::string error;
    ASSERT_TRUE(tool::WriteSparseFileAt(directory.Get(), name + ".copy", *read, 0644, error))
        << error;
    struct stat status {};
    ASSERT_EQ(::stat((path + ".copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, file.Size) << name;
    // Each piece takes a block or two; the rest is hole.
    EXPECT_LE(status.st_blocks * 512, static_cast<off_t>(file.Pieces.size()) * 2 * 4096 + 4096)
        << name;
    EXPECT_EQ(tree.Read(name + ".copy"), Expected(file)) << name;
  }
}

}  // namespace
}  // namespace grader::testing
