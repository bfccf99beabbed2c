// The grader as a process: a run that finds nothing to grade.
#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

TEST(Skeleton, GradesNothingWithoutContestFileEntry) {
  TempTree box;
  const auto grader = box.LinkGrader("macska.exe");
  box.Write("data/verseny.dat", CrLf({"0"}));
  box.Write("work/MACSKA.exe", "");
  const RunResult run = box.Run(grader);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(box.Read("work/MACSKA.grd"), "\r\n");
}

}  // namespace
}  // namespace grader::testing
