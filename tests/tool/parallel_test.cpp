// The tool's work spread over threads: every item done once whatever the
// threads, and a failure of one item brought back to the caller.
#include "tool/system/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace grader::testing {
namespace {

using tool::ForEachIndex;

TEST(Parallel, DoesEveryItemOnce) {
  for (const std::size_t count : {0UL, 1UL, 3UL, 1000UL}) {
    for (const unsigned threads : {0U, 1U, 4U, 64U}) {
      std::vector<std::atomic<int>> done(count);
      ForEachIndex(count, threads, [&](std::size_t i) { ++done[i]; });
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(done[i], 1) << "item " << i << " of " << count << " on " << threads;
      }
    }
  }
}

TEST(Parallel, AFailedItemIsThrownToTheCaller) {
  std::atomic<int> done{0};
  EXPECT_THROW(ForEachIndex(1000, 4,
                            [&](std::size_t i) {
                              if (i == 10) throw std::runtime_error("item 10");
                              ++done;
                            }),
               std::runtime_error);
  EXPECT_LT(done, 1000);
}

}  // namespace
}  // namespace grader::testing
