// The words for the grader's exit codes: each stop the grader raises has
// its own, a refusal of the system names its error, and an unknown code
// says so.
#include "tool/contest/stop_meaning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grader::tool {
namespace {

TEST(StopMeaning, NamesWhatFailed) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "verseny.dat was not found"},
      {5, "the grade file cannot be created"},
      {100, "a time record (.stN) shorter than 8 bytes"},
      {101, "the disk is full"},
      {106, "not a number in the organiser's data"},
      {151, "error 1 (Operation not permitted)"},
      {155, "error 5 (Input/output error)"},
      {201, "out of range in the organiser's data"},
      {205, "2^127 or more"},
      {215, "overflow 16 bits"},
      {255, "error number 105 or above"},
      {42, "exit code 42, which the grader does not give"},
  };
  for (const auto& [code, words] : cases) {
    EXPECT_NE(StopMeaning(code).find(words), std::string::npos)
        << code << ": " << StopMeaning(code);
  }
}

}  // namespace
}  // namespace grader::tool
