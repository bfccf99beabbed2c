// gradkit grade and report on the example contest against what is changed
// behind their back: a grade file edited to the same size, run records of
// the wrong form, other hosts' temporaries, and a report marked stale twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class GradedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyExampleContest(Contest());
    const RunResult grade = Gradkit({"grade", "contest"}, tree_.Root());
    ASSERT_EQ(grade.ExitCode, 0) << grade.Errors;
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Results() const { return Contest() / "results"; }
  fs::path GradeFile(const std::string& name) const {
    return Contest() / "contestants" / name / "MACSKA.grd";
  }
  fs::path RunRecord(const std::string& name) const {
    return Results() / "runs" / "MACSKA" / (name + ".json");
  }
  // The contestant's task as results.json has it.
  json Reported(const std::string& name) const {
    const json results = json::parse(FileBytes(Results() / "report" / "results.json"));
    for (const json& contestant : results["contestants"]) {
      if (contestant["name"] == name) return contestant["tasks"][0];
    }
    return {};
  }
  TempTree tree_;
};

// Only the digest tells an edit that keeps the file's size: anna's first
// result turned from 1 to 0 is still a well-formed grade file.
TEST_F(GradedExample, AGradeFileEditedToTheSameSizeIsNotScored) {
  std::string bytes = FileBytes(GradeFile("anna"));
  const std::size_t first = bytes.find('1');
  ASSERT_LT(first, bytes.find('\r'));  // a result of the first line
  bytes[first] = '0';
  WriteBytes(GradeFile("anna"), bytes);
  ASSERT_EQ(FileBytes(GradeFile("anna")).size(), bytes.size());

  const RunResult report = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(report.ExitCode, 1) << report.Errors;
  const json anna = Reported("anna");
  EXPECT_EQ(anna["run"], "changed after grading") << anna.dump();
  EXPECT_EQ(anna["score"], nullptr);
  EXPECT_EQ(anna["problem"], "MACSKA.grd changed after grading");
  EXPECT_NE(FileBytes(Results() / "report" / "scores.csv")
                .find(",anna,,0,MACSKA: MACSKA.grd changed after grading,\r\n"),
            std::string::npos);
}

// A run record whose grade file entry is not of the one form gradkit writes
// is no record: the run is "bad run record", never graded nor "changed".
TEST_F(GradedExample, ARunRecordOfAnotherFormIsRefused) {
  const json record = json::parse(FileBytes(RunRecord("anna")));
  const std::string digest = record["grade_file"]["sha256"];
  ASSERT_EQ(digest.size(), 64u);
  const auto size = record["grade_file"]["size"];
  struct Case {
    std::string Name;
    json GradeFile;
  };
  const Case cases[] = {
      {"a digest of 63 digits", {{"size", size}, {"sha256", digest.substr(1)}}},
      {"a digest of 65 digits", {{"size", size}, {"sha256", digest + "0"}}},
      {"a digest in upper case", {{"size", size}, {"sha256", std::string(64, 'A')}}},
      {"a member more", {{"size", size}, {"sha256", digest}, {"signed", true}}},
      {"no digest", {{"size", size}}},
      {"a size below zero", {{"size", -1}, {"sha256", digest}}},
  };
  for (const Case& test : cases) {
    json changed = record;
    changed["grade_file"] = test.GradeFile;
    WriteBytes(RunRecord("anna"), changed.dump(2) + "\n");
    const RunResult report = Gradkit({"report", "contest"}, tree_.Root());
    EXPECT_EQ(report.ExitCode, 1) << test.Name << ": " << report.Errors;
    const json anna = Reported("anna");
    EXPECT_EQ(anna["run"], "bad run record") << test.Name << ": " << anna.dump();
    EXPECT_EQ(anna["score"], nullptr) << test.Name;
  }
  // The record as gradkit wrote it counts again.
  WriteBytes(RunRecord("anna"), record.dump(2) + "\n");
  EXPECT_EQ(Gradkit({"report", "contest"}, tree_.Root()).ExitCode, 0);
  EXPECT_EQ(Reported("anna")["score"], 100);
}

// What another host's stopped write leaves looks like a temporary: --one
// and --shard leave it, since that host may be writing it now; a whole
// grade clears it.
TEST_F(GradedExample, OneAndShardLeaveOtherHostsTemporariesAlone) {
  const fs::path temporaries[] = {Results() / ".gradkit-a1b2c3d4e5",
                                  Results() / "report" / ".gradkit-f6g7h8i9j0",
                                  Results() / "runs" / "MACSKA" / ".gradkit-k1l2m3n4o5"};
  for (const fs::path& temporary : temporaries) WriteBytes(temporary, "being written");
  const std::vector<std::string> partial[] = {{"grade", "contest", "--one", "anna", "MACSKA"},
                                              {"grade", "contest", "--shard", "0/2"},
                                              {"grade", "contest", "--shard", "1/2"}};
  for (const std::vector<std::string>& arguments : partial) {
    const RunResult grade = Gradkit(arguments, tree_.Root());
    EXPECT_EQ(grade.ExitCode, 0) << arguments[2] << ": " << grade.Errors;
    for (const fs::path& temporary : temporaries) {
      EXPECT_EQ(FileBytes(temporary), "being written") << arguments[2] << ": " << temporary;
    }
  }
  EXPECT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  for (const fs::path& temporary : temporaries) {
    EXPECT_FALSE(fs::exists(temporary)) << temporary;
  }
}

// Runs recorded after the report mark its page once, however many follow.
TEST_F(GradedExample, RunsAfterTheReportMarkItsPageOnce) {
  const std::string banner = "<p class=\"stale\" role=\"alert\">";
  const fs::path page = Results() / "report" / "index.html";
  EXPECT_EQ(FileBytes(page).find(banner), std::string::npos);
  for (const std::string name : {"anna", "bence"}) {
    ASSERT_EQ(Gradkit({"grade", "contest", "--one", name, "MACSKA"}, tree_.Root()).ExitCode, 0);
    const std::string marked = FileBytes(page);
    const std::size_t first = marked.find(banner);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(marked.find(banner, first + 1), std::string::npos) << name << ": a second banner";
  }
  EXPECT_EQ(Gradkit({"report", "contest"}, tree_.Root()).ExitCode, 0);
  EXPECT_EQ(FileBytes(page).find(banner), std::string::npos);  // a fresh report is not stale
}

}  // namespace
}  // namespace grader::testing
