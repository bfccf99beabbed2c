// A contestant's program for the runner's benchmark: a fixed amount of work,
// about one second of CPU time on the team's machines, the same work on
// every run, then the answer 0 in macska.ki. Its CPU time, boxed and started
// directly, is what the benchmark compares.
#include <cstdint>
#include <fstream>

namespace {

constexpr std::uint64_t Steps = 510'000'000;

// A dependent chain the compiler cannot fold or cut short.
std::uint64_t Work() {
  std::uint64_t state = 88172645463325252u;
  for (std::uint64_t step = 0; step < Steps; ++step) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
  }
  return state;
}

}  // namespace

int main() {
  const std::uint64_t result = Work();
  std::ofstream("macska.ki", std::ios::binary) << (result == 0 ? "1\r\n" : "0\r\n");
  return 0;
}
