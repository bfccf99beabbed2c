// gradkit place run as the real program: it links the built grader into the
// data directory as <task>.exe, replaces only a link to a grader, and leaves
// everything else under the name as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

struct PlaceCase {
  std::string Name;
  std::function<void(const fs::path& data)> Before;  // what lies under the name first
  std::string Link;                                  // the name placed or refused
  int ExitCode;
  std::string Said;    // a part of what gradkit says on standard output or error
  bool LinksToGrader;  // the name is a link to the built grader afterwards
};

std::vector<PlaceCase> PlaceCases() {
  return {
      {"NothingThere", [](const fs::path&) {}, "macska.exe", 0, ": placed\n", true},
      {"AlreadyPlaced",
       [](const fs::path& data) { fs::create_symlink(GraderProgram(), data / "macska.exe"); },
       "macska.exe", 0, ": already placed\n", true},
      {"LinkToAnOldGraderUnderOtherCase",
       [](const fs::path& data) {
         fs::create_symlink("/gone/build/checker/grader", data / "MACSKA.EXE");
       },
       "MACSKA.EXE", 0, "placed, replacing the link to /gone/build/checker/grader\n", true},
      {"AFileIsLeft",
       [](const fs::path& data) { WriteBytes(data / "macska.exe", "the organiser's own"); },
       "macska.exe", 2, "macska.exe: a file, not a link to a grader; left as it is", false},
      {"ALinkToSomethingElseIsLeft",
       [](const fs::path& data) { fs::create_symlink("verseny.dat", data / "macska.exe"); },
       "macska.exe", 2, "a symbolic link to verseny.dat, not to a grader; left as it is", false},
      {"ADirectoryIsLeft", [](const fs::path& data) { fs::create_directory(data / "macska.exe"); },
       "macska.exe", 2, "macska.exe: not a file, not a link to a grader", false},
  };
}

void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.Name;
}

class Place : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Place, LinksOrLeavesAsItShould) {
  const PlaceCase& c = GetParam();
  TempTree tree;
  tree.Write("data/verseny.dat", CrLf({"2", "EGER", "1", "0", "0", "macska", "1", "0", "0"}));
  c.Before(tree.Data());
  const auto before = fs::symlink_status(tree.Data() / c.Link).type();
  const auto bytes = [](const fs::path& path) {
    return fs::is_regular_file(path) ? FileBytes(path) : std::string();
  };
  const std::string bytesBefore = bytes(tree.Data() / c.Link);

  const RunResult run = Gradkit({"place", "data", "--task", "MACSKA"}, tree.Root());
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Console << run.Errors;
  EXPECT_NE((run.Console + run.Errors).find(c.Said), std::string::npos)
      << run.Console << run.Errors;
  const fs::path link = tree.Data() / c.Link;
  if (c.LinksToGrader) {
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::read_symlink(link).is_absolute());
    EXPECT_TRUE(fs::equivalent(link, GraderProgram()));
  } else {
    EXPECT_EQ(fs::symlink_status(link).type(), before);
    EXPECT_EQ(bytes(link), bytesBefore);
  }
  // Nothing else in the data directory: no other link, no temporary name.
  std::set<std::string> expected = {"verseny.dat", c.Link};
  EXPECT_EQ(Entries(tree.Data()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Place, ::testing::ValuesIn(PlaceCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(PlaceArguments, NeedATaskOfTheContestFile) {
  TempTree tree;
  tree.Write("data/verseny.dat", CrLf({"1", "macska", "1", "0", "0"}));
  const RunResult none = Gradkit({"place", "data"}, tree.Root());
  EXPECT_EQ(none.ExitCode, 3);
  EXPECT_NE(none.Errors.find("--task is required"), std::string::npos) << none.Errors;
  const RunResult unknown =
      Gradkit({"place", "data", "--task", "eger", "--task", "macska"}, tree.Root());
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_EQ(unknown.Errors, "gradkit place: task eger: verseny.dat has no entry of that name\n");
  EXPECT_TRUE(fs::is_symlink(tree.Data() / "macska.exe"));  // the known one is placed
  const RunResult noData = Gradkit({"place", "nowhere", "--task", "macska"}, tree.Root());
  EXPECT_EQ(noData.ExitCode, 3);
}

}  // namespace
}  // namespace grader::testing
