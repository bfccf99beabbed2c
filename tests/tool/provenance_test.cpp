// Each execution record names where and by what it was made, and the report
// tells of a task whose runs do not compare: made by another build or grader,
// on another CPU model or kernel, or under other limits. Records of the first
// format, without provenance, are still graded.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/records/sha256.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::vector<std::string> Names = {"anna", "bence", "csaba"};

class Provenance : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTwoTestContest(Contest(), "1");
    for (const std::string& name : Names) {
      WriteBytes(Contest() / "contestants" / name / "macska.exe",
                 "#!/bin/sh\necho 0 > macska.ki\n");
    }
    const RunResult run = Gradkit({"run", "contest", "--no-sandbox", "--jobs", "2"}, tree_.Root());
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  }

  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Record(const std::string& name) const {
    return Contest() / "results" / "executions" / "macska" / name / "execution.json";
  }
  json Read(const std::string& name) const { return json::parse(FileBytes(Record(name))); }
  void Write(const std::string& name, const json& record) const {
    WriteBytes(Record(name), record.dump(2) + "\n");
  }
  RunResult Grade() const { return Gradkit({"grade", "contest"}, tree_.Root()); }
  RunResult Report() const { return Gradkit({"report", "contest"}, tree_.Root()); }
  std::string Scores() const { return FileBytes(Contest() / "results" / "report" / "scores.csv"); }
  std::string Page() const { return FileBytes(Contest() / "results" / "report" / "index.html"); }

  TempTree tree_;
};

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", line.find(':') + 1));
  }
  return "unknown";
}

TEST_F(Provenance, EachRecordNamesItsHostBuildGraderKernelAndCpu) {
  const json record = Read("anna");
  EXPECT_EQ(record["format"], "gradkit-execution-2");
  const json& origin = record["provenance"];
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  EXPECT_EQ(origin["host"], names.nodename);
  EXPECT_EQ(origin["kernel"], std::string(names.release) + " " + names.version);
  EXPECT_EQ(origin["cpu_model"], CpuModel());
  EXPECT_EQ("gradkit " + origin["gradkit"].get<std::string>() + "\n",
            Gradkit({"--version"}, tree_.Root()).Console);
  EXPECT_EQ(origin["grader_sha256"], grader::tool::Sha256Hex(FileBytes(GraderProgram())));
  const std::string build = origin["build"];
  if (fs::exists(SourceDirectory() / ".git")) {
    // The commit the build was made from: a full hex id that git knows.
    ASSERT_GE(build.size(), 40u) << build;
    EXPECT_EQ(build.find_first_not_of("0123456789abcdef"),
              40u == build.size() ? std::string::npos : 40u);
    EXPECT_EQ(RunCommand({"/usr/bin/git", "-C", SourceDirectory().string(), "cat-file", "-e",
                          build.substr(0, 40) + "^{commit}"},
                         tree_.Root())
                  .ExitCode,
              0)
        << build;
  } else {
    EXPECT_EQ(build, "unknown");
  }
  // The same for every record of the run.
  EXPECT_EQ(Read("csaba")["provenance"], origin);
}

TEST_F(Provenance, RunsThatDoNotCompareAreNotedAndNamedUnderProblems) {
  struct Case {
    const char* Name;
    const char* Section;  // the member of the record changed
    const char* Key;
    json Value;
    const char* Aspect;  // as the note names it
  };
  const std::vector<Case> cases = {
      {"another build", "provenance", "build", "0123456789abcdef0123456789abcdef01234567",
       "2 builds"},
      {"another grader", "provenance", "grader_sha256", std::string(64, 'a'), "2 builds"},
      {"another version", "provenance", "gradkit", "0.9.0", "2 builds"},
      {"another CPU model", "provenance", "cpu_model", "Other CPU 9000", "2 CPU models"},
      {"another kernel", "provenance", "kernel", "5.10.0-other", "2 kernels"},
      {"other limits", "limits", "memory_bytes", 1 << 20, "2 limits"},
  };
  const json original = Read("bence");
  ASSERT_EQ(Grade().ExitCode, 0);
  for (const Case& c : cases) {
    json changed = original;
    changed[c.Section][c.Key] = c.Value;
    Write("bence", changed);
    const RunResult report = Report();
    EXPECT_EQ(report.ExitCode, 1) << c.Name << report.Errors;
    const std::string note = "the runs of task macska do not compare: ";
    // One line of the note, naming that one aspect only.
    const auto line = report.Errors.find("gradkit report: note: " + note + c.Aspect + ": ");
    ASSERT_NE(line, std::string::npos) << c.Name << report.Errors;
    EXPECT_EQ(report.Errors.substr(line, report.Errors.find('\n', line) - line).find(", 2 "),
              std::string::npos)
        << c.Name << report.Errors;
    EXPECT_NE(Page().find(note + c.Aspect), std::string::npos) << c.Name;
    std::istringstream rows(Scores());
    std::string row;
    while (std::getline(rows, row)) {
      if (row.find(",anna,") != std::string::npos || row.find(",csaba,") != std::string::npos) {
        EXPECT_EQ(row.find("another"), std::string::npos) << c.Name << row;
      }
      if (row.find(",bence,") != std::string::npos) {
        EXPECT_NE(row.find("macska: run on host "), std::string::npos) << c.Name << row;
        // Still scored: the runs are told of, not thrown away.
        EXPECT_NE(row.find(",2,2,"), std::string::npos) << c.Name << row;
      }
    }
  }
  // Only the host apart: identical hosts are what the runs ask for.
  json moved = original;
  moved["provenance"]["host"] = "another-host";
  Write("bence", moved);
  const RunResult report = Report();
  EXPECT_EQ(report.ExitCode, 0) << report.Errors;
  EXPECT_EQ(report.Errors.find("do not compare"), std::string::npos) << report.Errors;
  EXPECT_EQ(Page().find("do not compare"), std::string::npos);
}

TEST_F(Provenance, ARecordOfTheFirstFormatIsStillGraded) {
  for (const std::string& name : Names) {
    json record = Read(name);
    record["format"] = "gradkit-execution-1";
    record.erase("provenance");
    Write(name, record);
  }
  const RunResult grade = Grade();
  EXPECT_EQ(grade.ExitCode, 0) << grade.Errors;
  EXPECT_EQ(json::parse(FileBytes(Contest() / "results" / "report" /
                                  "results.json"))["contestants"][0]["tasks"][0]["run"],
            "graded");
  // A record of no format known is not.
  json record = Read("anna");
  record["format"] = "gradkit-execution-9";
  Write("anna", record);
  EXPECT_EQ(Grade().ExitCode, 1);
}

}  // namespace
}  // namespace grader::testing
