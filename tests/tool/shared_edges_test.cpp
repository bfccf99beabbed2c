// The pieces the commands share, at their edges: a shard that is not two
// plain numbers, a write that fails, and a shown text read back that holds
// what only looks like an escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// The names in `directory` that the tool writes through first.
std::vector<std::string> Temporaries(const fs::path& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(tool::TemporaryPrefix, 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(SharedEdges, AShardIsTwoPlainNumbers) {
  TempTree tree;
  CopyExampleContest(tree.Root() / "contest");
  for (const std::string shard : {"1x/2", "1/2x", "/2", "1/", "-1/2", "+1/2", " 1/2", "1/0", "2/2",
                                  "1//2", "1/2/3", "0x1/2"}) {
    for (const std::string command : {"grade", "run"}) {
      const RunResult run = Gradkit({command, "contest", "--shard", shard}, tree.Root());
      EXPECT_EQ(run.ExitCode, 3) << command << " --shard '" << shard << "': " << run.Errors;
    }
  }
  EXPECT_EQ(Gradkit({"grade", "contest", "--shard", "1/2"}, tree.Root()).ExitCode, 0);
}

// A write whose rename into place fails leaves neither the file nor its
// temporary: here a run record whose name is taken by a directory, with
// --one, which clears no leftovers of its own.
TEST(SharedEdges, AFailedWriteLeavesNoTemporary) {
  TempTree tree;
  CopyExampleContest(tree.Root() / "contest");
  const fs::path runs = tree.Root() / "contest" / "results" / "runs" / "MACSKA";
  fs::create_directories(runs / "anna.json" / "in the way");
  const RunResult grade = Gradkit({"grade", "contest", "--one", "anna", "MACSKA"}, tree.Root());
  EXPECT_EQ(grade.ExitCode, 1) << grade.Errors;
  EXPECT_NE(grade.Errors.find("anna.json"), std::string::npos) << grade.Errors;
  EXPECT_EQ(Temporaries(runs), std::vector<std::string>{});

  // The same beneath, through a directory handle.
  fs::create_directories(tree.Root() / "out" / "taken" / "in the way");
  std::string error;
  const tool::DirectoryHandle out = tool::OpenDirectories(tree.Root() / "out", {}, false, error);
  ASSERT_TRUE(out.Open()) << error;
  EXPECT_FALSE(tool::WriteFileAt(out.Get(), "taken", "bytes", 0644, error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
  EXPECT_EQ(Temporaries(tree.Root() / "out"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(tree.Root() / "out" / "taken" / "in the way"));
}

// The shown forms write their escapes in upper case, and a backslash of
// the text itself as \x5C: a lower-case \x0a read back is four characters
// of the text, never a line end shown.
TEST(SharedEdges, AShownTextReadBackKeepsOnlyItsOwnEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"new\\x0Aline", "new\\x0Aline"},     // an escape as written
      {"new\\x0aline", "new\\x5Cx0aline"},  // lower case: the text's own backslash
      {"new\\x0Gline", "new\\x5Cx0Gline"},  // no hex digit
      {"end\\x0", "end\\x5Cx0"},            // cut short
      {"bell\x07", "bell\\x07"},            // a control byte not shown yet
      {"\\x7F\x7F", "\\x7F\\x7F"},          // DEL shown and not shown
  };
  for (const auto& [shown, again] : cases) EXPECT_EQ(tool::ShownAgain(shown), again) << shown;
}

}  // namespace
}  // namespace grader::testing
