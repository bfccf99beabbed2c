/*
 * Feeds the grader a list of odd contestant outputs for one test and reports an error for each
 * that it does not handle properly. JunkSet builds the outputs from the graph and the search's
 * answer; CheckJunk writes them one after another to the same scratch file, has RunCheckTest judge
 * it and weighs the verdict. An output judged correct is read again and compared with the search,
 * so a junk output may turn out right without being a finding.
 */
#include "tool/data/junk.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/status.h"
#include "files/text_reader.h"
#include "tool/contest/grader_step.h"
#include "tool/data/judge.h"
#include "tool/text/verdict_text.h"

namespace grader::tool {
namespace {

constexpr std::size_t RandomBytes = 4096;
// 1 << 20 is 1048576 bytes, all in one token without a blank.
constexpr std::size_t LongToken = 1 << 20;
constexpr std::int64_t LongPath = 100000;
constexpr std::int64_t PathLimit = 1000000;  // longer found paths are left out of the set
// A fixed seed gives the same bytes on each run with the same standard library, so a finding can
// be repeated.
constexpr std::uint32_t RandomSeed = 12;

// Write runs after JunkSet has returned, so its lambdas must capture by value; a reference to a
// local there would dangle.
struct JunkOutput {
  std::string Name;
  std::function<void(std::ostream&)> Write;
};

std::string Joined(const std::vector<std::int32_t>& vertices) {
  std::ostringstream out;
  for (std::size_t i = 0; i < vertices.size(); ++i) out << (i == 0 ? "" : " ") << vertices[i];
  return out.str();
}

// Gives 8 outputs when the found path is too long to expand, 10 when there is no path and 11
// otherwise. The graph needs at least one vertex, since the code below takes remainders by n.
std::vector<JunkOutput> JunkSet(const TestGraph& graph, const SearchResult& search) {
  const std::int32_t n = graph.VertexCount;
  const std::int32_t start = graph.MouseStart;
  // The next vertex, wrapping round: with n = 5, start 2 gives 3 and start 5 gives 1. With n = 1
  // the formula would give the start again, so 2 is used, which lies outside the graph.
  const std::int32_t otherStart = n == 1 ? 2 : start % n + 1;  // never the start itself
  std::vector<JunkOutput> set = {
      {"an empty output", [](std::ostream&) {}},
      {"blanks only", [](std::ostream& out) { out << " \t \r\n\t\r\n  "; }},
      {"random bytes",
       [](std::ostream& out) {
         std::mt19937 random(RandomSeed);
         std::uniform_int_distribution<int> byte(0, 255);
         for (std::size_t i = 0; i < RandomBytes; ++i) out.put(static_cast<char>(byte(random)));
       }},
      {"a 1 MB token", [](std::ostream& out) { out << std::string(LongToken, '7') << "\r\n"; }},
      {"-1", [](std::ostream& out) { out << "-1\r\n"; }},
      {"2147483648", [](std::ostream& out) { out << "2147483648\r\n"; }},
      {"NUL and bytes above 0x7F",
       [](std::ostream& out) {
         // The length 4 keeps the NUL bytes, as a string built from the bare literal would end at
         // the first one. The last NUL is added on its own for the same reason.
         out << std::string("\0\x80\xFF\0", 4) << "1\xA0 \xE1" << std::string(1, '\0') << "\r\n";
       }},
      {"a path of 100000 vertices",
       [start, n](std::ostream& out) {
         out << start;
         // Stays within 1..n, so no vertex number is out of range: with n = 3 the vertices after
         // the start run 2 3 1 2 3 1.
         for (std::int64_t i = 1; i < LongPath; ++i) out << ' ' << (i % n) + 1;
         out << "\r\n";
       }},
  };
  if (!search.Exists) {
    set.push_back(
        {"the right answer with an LF-only line end", [](std::ostream& out) { out << "0\n"; }});
    set.push_back(
        {"a wrong start", [otherStart](std::ostream& out) { out << otherStart << "\r\n"; }});
    return set;
  }
  // Asked before ExpandPath, so that an overlong path is never spread out into a vector.
  if (PathLength(search.Path) > PathLimit) return set;
  std::vector<std::int32_t> path = ExpandPath(search.Path, PathLimit);
  // The text is joined here and owned by the lambda, so reversing path further down does not
  // change it.
  set.push_back({"the right path with an LF-only line end",
                 [text = Joined(path)](std::ostream& out) { out << text << "\n"; }});
  std::vector<std::int32_t> wrong = path;
  // Relies on a found path having at least one vertex.
  wrong.front() = otherStart;
  set.push_back(
      {"a wrong start", [text = Joined(wrong)](std::ostream& out) { out << text << "\r\n"; }});
  // This may still be a right answer: a path of one vertex reads the same backwards. That is why
  // the verdict is compared with the search and not expected to be wrong.
  std::reverse(path.begin(), path.end());
  set.push_back({"the found path reversed",
                 [text = Joined(path)](std::ostream& out) { out << text << "\r\n"; }});
  return set;
}

// The answer in `output` as the grader's reader takes it: the first number,
// and the path's vertices when it is not 0. False when a token is no number.
bool ReadAnswer(const Text& output, std::vector<std::int32_t>& path) {
  bool numbers = true;
  TextReader reader;
  RunGraderStep([&] {
    OpenTextFile(reader, output);
    CheckIoStatus();
    const std::int32_t first = ReadInt(reader);
    numbers = TakeIoStatus() == 0;
    // A first number 0 returns true with an empty path, the claim that no path exists; a token
    // that is no number returns false.
    if (!numbers || first == 0) return;
    path.push_back(first);
    // Only the first line counts as the path; what follows its line end is not read.
    while (!AtLineEnd(reader)) {
      path.push_back(ReadInt(reader));
      if (TakeIoStatus() != 0) {
        numbers = false;
        return;
      }
    }
  });
  return numbers;
}

// True when the search agrees that the answer in `output` is right.
bool SearchAccepts(const Text& output, const TestGraph& graph, const SearchResult& search) {
  std::vector<std::int32_t> path;
  if (!ReadAnswer(output, path)) return false;
  if (path.empty()) return !search.Exists;
  return AcceptsPath(graph, path);
}

}  // namespace

void CheckJunk(CheckReport& report, const DataFile& input, const DataFile& expected, int test,
               const InputCheck& check, const SearchResult& search, bool flagAgrees,
               const std::filesystem::path& scratchDir) {
  const std::filesystem::path file = scratchDir / fmt::format("junk.ki{}", test);
  const Text outputName = DataFileName(scratchDir, file.filename().string());
  for (const JunkOutput& junk : JunkSet(check.Graph, search)) {
    {
      // The inner block closes the stream, so the bytes are in the file before the grader opens
      // it. Truncating keeps nothing of the previous, perhaps longer, output.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      junk.Write(out);
      if (!out) {
        Report(report, Severity::Error, CheckCode::Junk, input.Name, std::nullopt, test,
               fmt::format("cannot write the junk output \"{}\" in {}", junk.Name,
                           Printable(scratchDir.string())));
        // The remaining outputs would go to the same file, so the set ends with this one finding.
        return;
      }
    }
    const JudgeOutcome judged =
        RunCheckTest(test, input.GraderName, expected.GraderName, outputName);
    // The first fault that applies is the one reported. A stop comes first, because the message
    // and result are then no finished verdict. Next, the message must be a known verdict, and
    // result 1 must go together with the correct one: the correct text with result 0 is a fault.
    // The search is asked last, and only about outputs judged correct.
    std::string fault;
    if (judged.Step.Ended) {
      fault = fmt::format("the grader stops with {}", judged.Step.ExitCode);
    } else if (!IsVerdict(judged.Message) ||
               (judged.Result == 1) != (judged.Message == CorrectVerdict())) {
      fault = fmt::format("it gets no single verdict (message \"{}\", result {})",
                          VerdictUtf8(judged.Message), judged.Result);
    } else if (judged.Message == CorrectVerdict() && flagAgrees &&
               !SearchAccepts(outputName, check.Graph, search)) {
      fault = "the grader judges it correct, but the search does not accept it";
    }
    if (!fault.empty()) {
      Report(report, Severity::Error, CheckCode::Junk, input.Name, std::nullopt, test,
             fmt::format("junk output \"{}\": {}", junk.Name, fault));
    }
  }
  // The error code overload does not throw on a failed removal, and a leftover scratch file is not
  // a finding.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace grader::tool
