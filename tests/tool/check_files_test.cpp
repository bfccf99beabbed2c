// The data check's reading of one file: its holes skipped and each held as
// one NUL byte, the grader's offsets mapped onto the bytes held, and a file
// of more data than the check reads refused with one finding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_tree.h"
#include "tool/data/files.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t Block = 4096;
constexpr std::uint64_t Gap = std::uint64_t{1} << 20;

// `first` and `second` as blocks of their own (padded with blanks), with a
// hole between them and one behind.
fs::path WriteWithHoles(const testing::TempTree& box, const std::string& first,
                        const std::string& second) {
  const fs::path path = box.Write("data/m.be1", first + std::string(Block - first.size(), ' '));
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(Gap));
    const std::string padded = second + std::string(Block - second.size(), ' ');
    out.write(padded.data(), static_cast<std::streamsize>(padded.size()));
  }
  fs::resize_file(path, 4 * Gap);
  return path;
}

bool KeepsHoles(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 &&
         static_cast<std::uint64_t>(status.st_blocks) * 512 < 3 * Gap;
}

TEST(ToolCheckFiles, HolesAreSkippedAndHeldAsOneNulEach) {
  testing::TempTree box;
  const fs::path path = WriteWithHoles(box, "4 4\r\n", "1 2\r\n");
  if (!KeepsHoles(path)) GTEST_SKIP() << "the file system here keeps no holes";
  DataFile file = LocateDataFile(box.Data(), "m.be1");
  ASSERT_TRUE(file.Found);
  EXPECT_EQ(file.DataSize, 2 * Block);
  CheckReport report;
  ASSERT_TRUE(LoadDataFile(report, file, 1, "test input"));
  EXPECT_TRUE(report.Findings.empty());
  ASSERT_EQ(file.Holes.size(), 2U);  // the one behind the last data too
  ASSERT_EQ(file.Bytes.size(), 2 * Block + 2);
  EXPECT_EQ(file.Bytes[Block], '\0');
  EXPECT_EQ(file.Bytes.substr(Block + 1, 5), "1 2\r\n");
  EXPECT_EQ(file.Bytes.back(), '\0');

  // Offsets of the file onto the bytes held.
  EXPECT_EQ(ByteIndex(file, 3), 3U);
  EXPECT_EQ(ByteIndex(file, Block), Block);           // the hole's first byte: its NUL
  EXPECT_EQ(ByteIndex(file, Block + 10), Block + 1);  // within it: just behind
  EXPECT_EQ(ByteIndex(file, Gap), Block + 1);         // the data behind it
  EXPECT_EQ(ByteIndex(file, Gap + 2), Block + 3);
  EXPECT_EQ(ByteIndex(file, 4 * Gap), file.Bytes.size());

  const std::string digest = file.Digest;
  UnloadDataFile(file);
  EXPECT_TRUE(file.Bytes.empty());
  EXPECT_EQ(file.Digest, digest);
}

TEST(ToolCheckFiles, TooMuchDataIsOneFindingAndNotRead) {
  testing::TempTree box;
  box.Write("data/m.ki1", std::string(DataSizeLimit + 1, '1'));
  DataFile file = LocateDataFile(box.Data(), "m.ki1");
  CheckReport report;
  EXPECT_FALSE(LoadDataFile(report, file, 3, "expected output"));
  EXPECT_TRUE(file.Bytes.empty());
  ASSERT_EQ(report.Findings.size(), 1U);
  EXPECT_EQ(report.Findings[0].Code, CheckCode::TooLarge);
  EXPECT_EQ(report.Findings[0].Test, 3);
  EXPECT_EQ(CodeName(CheckCode::TooLarge), "too-large");

  box.Write("data/m.ki2", std::string(DataSizeLimit, '1'));  // the most that is read
  DataFile largest = LocateDataFile(box.Data(), "m.ki2");
  EXPECT_TRUE(LoadDataFile(report, largest, 4, "expected output"));
  EXPECT_EQ(largest.Bytes.size(), DataSizeLimit);
}

}  // namespace
}  // namespace grader::tool
