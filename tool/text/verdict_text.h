// The grader's verdict texts in UTF-8. The grader stores its texts in two
// old code pages, each text in its own; they are recognised whole and
// decoded from their page, and any other text has its odd bytes shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grader::tool {

enum class VerdictKind : std::uint8_t {
  Empty,      // no verdict: the test was not reached
  Correct,    // "HELYES"
  Wrong,      // a wrong answer of the checker
  TimeLimit,  // over the time limit
  NoOutput,   // the contestant's program wrote no output
  NoProgram,  // the contestant handed in no program
  TestError,  // the organiser's test data are missing
  Other,      // a text the grader does not write
};

// The verdict in UTF-8: one of the grader's own texts decoded from its code
// page; any other text with its printable ASCII as it is and every other
// byte as \xNN.
std::string VerdictUtf8(std::string_view bytes);

VerdictKind KindOf(std::string_view bytes);

// The language of one of the grader's own texts ("hu" or "en"); empty for a
// text the grader does not write.
std::string_view VerdictLanguage(std::string_view bytes);

// A short name of the kind, for class names and keys: "correct", "wrong", ...
std::string_view KindName(VerdictKind kind);

}  // namespace grader::tool
