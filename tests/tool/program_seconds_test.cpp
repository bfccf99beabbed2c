// The program's processor time is the box's less the box's own start, both
// whole nanoseconds: the difference is one too, as the records keep it.
#include <gtest/gtest.h>

#include "tool/sandbox/box_start.h"

namespace grader::tool {
namespace {

TEST(ProgramSeconds, IsTheBoxsTimeLessItsStartInWholeNanoseconds) {
  const struct {
    double Box;
    double Start;
    double Program;
  } cases[] = {
      {0.009427551, 0.007392466, 0.002035085},  // a bare subtraction gives 0.002035084999999999
      {5.500000001, 0.007392466, 5.492607535},
      {0.007392466, 0.007392466, 0},
      {0.001, 0.007392466, 0},  // a start counted after the box's last read
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ProgramSeconds(test.Box, test.Start), test.Program) << test.Box << " " << test.Start;
  }
}

}  // namespace
}  // namespace grader::tool
