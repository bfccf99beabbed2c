// The execution record read back as grading reads it: the program's times
// and the box's start kept apart from them round-trip, a record of the first format
// is still read (without it), and a format this tool does not know is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_tree.h"
#include "tool/records/execution_record.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// Writes `bytes` as the record of MACSKA and anna under `out`, and reads it.
tool::ExecutionRead WrittenAndRead(const TempTree& tree, const std::string& bytes) {
  fs::path path = "out";
  for (const std::string& name : tool::ExecutionDirectoryNames("MACSKA", "anna")) path /= name;
  tree.Write(path / tool::ExecutionFileName, bytes);
  return tool::ReadExecutionRecord(tree.Root() / "out", "MACSKA", "anna");
}

// A record of one test in the format `format`, with `member` among the test's.
std::string Document(const std::string& format, const std::string& member) {
  return R"({"format": ")" + format + R"(", "task": "MACSKA", "contestant": "anna",
    "complete": true, "tests": [{"test": 1, "id": "1", "cpu_seconds": 0.01, )" +
         member + R"("ticks": 0, "status": 0, "output": "written"}]})";
}

TEST(ExecutionRecord, TheBoxStartIsWrittenAndReadBack) {
  TempTree tree;
  tool::ExecutionRecord record;
  record.Task = "MACSKA";
  record.Contestant = "anna";
  record.Complete = true;
  for (const std::optional<double> start :
       {std::optional<double>(0.0053), std::optional<double>()}) {
    tool::ExecutionTest test;
    test.Test = static_cast<int>(record.Tests.size()) + 1;
    test.Id = std::to_string(test.Test);
    test.BoxStartCpuSeconds = start;
    test.CpuSeconds = 0.25 * test.Test;
    test.WallSeconds = 0.75 * test.Test;
    record.Tests.push_back(test);
  }
  const tool::ExecutionRead read = WrittenAndRead(tree, tool::ExecutionJson(record));
  ASSERT_TRUE(read.Readable);
  ASSERT_EQ(read.Record.Tests.size(), 2u);
  EXPECT_EQ(read.Record.Tests[0].BoxStartCpuSeconds, 0.0053);
  EXPECT_EQ(read.Record.Tests[1].BoxStartCpuSeconds, std::nullopt);
  // The program's own times too, which the jury's time margins are made of.
  EXPECT_EQ(read.Record.Tests[0].CpuSeconds, 0.25);
  EXPECT_EQ(read.Record.Tests[1].CpuSeconds, 0.5);
  EXPECT_EQ(read.Record.Tests[1].WallSeconds, 1.5);
}

TEST(ExecutionRecord, ReadsTheFormatsItKnows) {
  const struct {
    std::string Format;
    std::string Member;
    bool Readable;
    std::optional<double> BoxStart;
  } cases[] = {
      {"gradkit-execution-1", "", true, std::nullopt},
      {"gradkit-execution-2", R"("box_start_cpu_seconds": 0.004, )", true, 0.004},
      {"gradkit-execution-2", R"("box_start_cpu_seconds": null, )", true, std::nullopt},
      {"gradkit-execution-2", R"("box_start_cpu_seconds": -1, )", true, std::nullopt},
      {"gradkit-execution-2", R"("box_start_cpu_seconds": "soon", )", true, std::nullopt},
      {"gradkit-execution-3", R"("box_start_cpu_seconds": 0.004, )", false, std::nullopt},
      {"gradkit-execution", "", false, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Format + " " + test.Member);
    TempTree tree;
    const tool::ExecutionRead read = WrittenAndRead(tree, Document(test.Format, test.Member));
    EXPECT_TRUE(read.Found);
    ASSERT_EQ(read.Readable, test.Readable);
    if (test.Readable) {
      ASSERT_EQ(read.Record.Tests.size(), 1u);
      EXPECT_EQ(read.Record.Tests[0].Output, "written");
      EXPECT_EQ(read.Record.Tests[0].BoxStartCpuSeconds, test.BoxStart);
    }
  }
}

}  // namespace
}  // namespace grader::testing
