// Whatever the contestant writes, a valid test gets exactly one verdict and
// never stops the run.
//
// Input: the first bytes build a valid test, the rest is the contestant's
// output. Byte 0 gives N in 1..100, byte 1 the number of edges asked for,
// bytes 2 and 3 the cat's and the mouse's start in 1..N, byte 4 whether a
// solution is expected; then six bytes an edge: its two endpoints in 1..N and
// two 16-bit times taken into 0..10000. Edges stop where the bytes do.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace grader::fuzz {
namespace {

constexpr std::size_t HeaderSize = 5;
constexpr std::size_t EdgeSize = 6;
constexpr unsigned MaxTime = 10000;

class ByteSource {
 public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
  unsigned Next() {
    const unsigned byte = static_cast<unsigned char>(bytes_[0]);
    bytes_.remove_prefix(1);
    return byte;
  }
  unsigned Vertex(unsigned n) { return 1 + Next() % n; }
  unsigned Time() {
    const unsigned high = Next();
    return (high << 8 | Next()) % (MaxTime + 1);
  }
  std::size_t Left() const { return bytes_.size(); }
  std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

void AddLine(std::string& text, std::initializer_list<unsigned> numbers) {
  const char* separator = "";
  for (unsigned number : numbers) {
    text += separator + std::to_string(number);
    separator = " ";
  }
  text += "\r\n";
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader::fuzz;
  if (size < HeaderSize) return 0;
  ByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  const unsigned n = 1 + source.Next() % 100;
  const unsigned wanted = source.Next();
  const unsigned cat = source.Vertex(n);
  const unsigned mouse = source.Vertex(n);
  const bool solvable = (source.Next() & 1) != 0;
  std::string edges;
  unsigned m = 0;
  for (; m < wanted && source.Left() >= EdgeSize; ++m) {
    const unsigned from = source.Vertex(n);
    const unsigned to = source.Vertex(n);
    const unsigned catTime = source.Time();
    const unsigned mouseTime = source.Time();
    AddLine(edges, {from, to, catTime, mouseTime});
  }
  std::string input;
  AddLine(input, {n, m});
  AddLine(input, {cat, mouse});
  input += edges;

  const Judged judged = JudgeOneTest(input, solvable ? "1\r\n" : "0\r\n", source.Rest());
  Tell(judged.Stopped, judged.ExitCode);
  if (judged.Stopped) Fail("a contestant's output stopped the run");
  ExpectOneVerdict();
  ResetRun();
  return 0;
}
