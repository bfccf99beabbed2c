// A text whose parts are made side by side: its pieces, one after another,
// are the text made part by part, whatever the threads and the room asked.
#include "tool/report/pieced_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace grader::testing {
namespace {

using tool::PiecedText;

TEST(PiecedText, PartsMadeSideBySideReadInTheirOrder) {
  for (const std::size_t count : {0UL, 1UL, 3UL, 1000UL}) {
    for (const unsigned threads : {0U, 1U, 4U, 64U}) {
      for (const std::size_t room :
           {std::size_t{0}, std::size_t{100}, std::numeric_limits<std::size_t>::max()}) {
        std::string expected = "head;";
        for (std::size_t i = 0; i < count; ++i) expected += std::to_string(i) + ";";
        expected += "tail";

        PiecedText text;
        text += "head";
        text += ';';
        text.AppendInRuns(count, threads, room,
                          [](std::size_t begin, std::size_t end, std::string& piece) {
                            ASSERT_TRUE(piece.empty());
                            ASSERT_LT(begin, end);
                            for (std::size_t i = begin; i < end; ++i) {
                              piece += std::to_string(i) + ";";
                            }
                          });
        text += "tail";
        std::string written;
        for (const std::string& piece : std::move(text).TakePieces()) written += piece;
        EXPECT_EQ(written, expected) << count << " parts on " << threads << ", room " << room;
      }
    }
  }
}

}  // namespace
}  // namespace grader::testing
