// How many programs gradkit run runs at once when --jobs is not given: one a
// physical core of the CPUs it may use, so that taskset (or a Slurm
// allocation, or a cpuset) bounds it; and gradkit grade's graders, one a CPU
// it may use. Two contestants' programs (or graders) each wait for the other
// to have started: run together both finish, run one after the other the
// first is ended at the wall limit (or its timeout).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/system/cpu_topology.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DefaultJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path example = SourceDirectory() / "examples" / "contest" / "data";
    WriteBytes(Data() / "verseny.dat", "1\r\nMACSKA\r\n0.5\r\n1\r\n1\r\n100\r\n");
    WriteBytes(Data() / "MACSKA.be1", FileBytes(example / "MACSKA.be1"));
    WriteBytes(Data() / "MACSKA.ki1", FileBytes(example / "MACSKA.ki1"));
    fs::create_symlink(GraderProgram(), Data() / "macska.exe");
    fs::create_directories(Marks());
    for (const auto& [me, other] : {std::pair{"anna", "bence"}, std::pair{"bence", "anna"}}) {
      WriteBytes(Contest() / "contestants" / me / "MACSKA.exe",
                 "#!/bin/sh\ntouch '" + (Marks() / me).string() + "'\nwhile [ ! -e '" +
                     (Marks() / other).string() + "' ]; do sleep 0.01; done\necho 0 > macska.ki\n");
    }
  }

  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Data() const { return Contest() / "data"; }
  fs::path Marks() const { return tree_.Root() / "marks"; }

  // How each program's one test ended, by its `killed_by`, after a run
  // without --jobs on `cpus` only.
  std::vector<std::string> RunOn(const std::string& cpus) const {
    const RunResult run = RunCommand({"/usr/bin/taskset", "-c", cpus, GRADKIT_PROGRAM, "run",
                                      "contest", "--no-sandbox", "--wall-limit", "1"},
                                     tree_.Root());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    std::vector<std::string> ends;
    for (const char* name : {"anna", "bence"}) {
      const json record = json::parse(
          FileBytes(Contest() / "results" / "executions" / "MACSKA" / name / "execution.json"),
          nullptr, false);
      const json& killed = record["tests"][0]["killed_by"];
      ends.push_back(killed.is_string() ? killed.get<std::string>() : "none");
    }
    std::sort(ends.begin(), ends.end());
    return ends;
  }

  TempTree tree_;
};

// Two allowed CPUs of one physical core, or of two, if this machine has them.
std::optional<std::string> TwoCpus(bool sameCore) {
  const std::vector<int> cpus = grader::tool::AllowedCpus();
  for (std::size_t a = 0; a < cpus.size(); ++a) {
    for (std::size_t b = a + 1; b < cpus.size(); ++b) {
      const bool one =
          grader::tool::PhysicalCores(grader::tool::SystemCpuRoot, {cpus[a], cpus[b]}) == 1;
      if (one == sameCore) return std::to_string(cpus[a]) + "," + std::to_string(cpus[b]);
    }
  }
  return std::nullopt;
}

bool TasksetMissing() {
  return !fs::exists("/usr/bin/taskset");
}

// How each grader run ended, by its record's `timed_out`, after a grade
// without --jobs on `cpus` only, of graders that wait for each other.
std::vector<std::string> GradeOn(const fs::path& root, const std::string& cpus) {
  const fs::path contest = root / "graded";
  const fs::path marks = root / "grader-marks";
  fs::create_directories(marks);
  WriteTwoTestContest(contest, "1");
  fs::remove(contest / "data" / "macska.exe");
  WriteScriptGrader(contest / "data" / "macska.exe",
                    "me=$(basename \"$PWD\"); touch '" + marks.string() +
                        "'/$me\nfor other in anna bence; do\n  while [ ! -e '" + marks.string() +
                        "'/$other ]; do sleep 0.01; done\ndone\n: > MACSKA.grd");
  for (const char* name : {"anna", "bence"}) {
    WriteTwoTestAnswers(contest / "contestants" / name, TimeRecord(1), TimeRecord(1));
  }
  const RunResult grade = RunCommand(
      {"/usr/bin/taskset", "-c", cpus, GRADKIT_PROGRAM, "grade", "graded", "--timeout", "1"}, root);
  std::vector<std::string> ends;
  for (const char* name : {"anna", "bence"}) {
    const json record = json::parse(
        FileBytes(contest / "results" / "runs" / "macska" / (std::string(name) + ".json")), nullptr,
        false);
    ends.push_back(record.value("timed_out", false) ? "timed out" : "ended");
  }
  std::sort(ends.begin(), ends.end());
  return ends;
}

TEST_F(DefaultJobs, OneCpuRunsOneProgramAtATime) {
  if (TasksetMissing()) GTEST_SKIP() << "taskset(1) is not installed";
  EXPECT_EQ(RunOn(std::to_string(grader::tool::AllowedCpus().at(0))),
            (std::vector<std::string>{"none", "wall"}));
}

TEST_F(DefaultJobs, OneCpuRunsOneGraderAtATime) {
  if (TasksetMissing()) GTEST_SKIP() << "taskset(1) is not installed";
  EXPECT_EQ(GradeOn(tree_.Root(), std::to_string(grader::tool::AllowedCpus().at(0))),
            (std::vector<std::string>{"ended", "timed out"}));
}

TEST_F(DefaultJobs, TwoCpusRunTwoGraders) {
  if (TasksetMissing()) GTEST_SKIP() << "taskset(1) is not installed";
  const std::vector<int> cpus = grader::tool::AllowedCpus();
  if (cpus.size() < 2) GTEST_SKIP() << "this process may use only one CPU";
  EXPECT_EQ(GradeOn(tree_.Root(), std::to_string(cpus[0]) + "," + std::to_string(cpus[1])),
            (std::vector<std::string>{"ended", "ended"}));
}

TEST_F(DefaultJobs, TwoCoresRunTwoPrograms) {
  if (TasksetMissing()) GTEST_SKIP() << "taskset(1) is not installed";
  const auto cpus = TwoCpus(false);
  if (!cpus) GTEST_SKIP() << "this process may use no two CPUs of different physical cores";
  EXPECT_EQ(RunOn(*cpus), (std::vector<std::string>{"none", "none"}));
}

TEST_F(DefaultJobs, OneCoresTwoHyperthreadsRunOneProgram) {
  if (TasksetMissing()) GTEST_SKIP() << "taskset(1) is not installed";
  const auto cpus = TwoCpus(true);
  if (!cpus) GTEST_SKIP() << "this process may use no two hyperthreads of one physical core";
  EXPECT_EQ(RunOn(*cpus), (std::vector<std::string>{"none", "wall"}));
}

}  // namespace
}  // namespace grader::testing
