// Writes a generated contest for the whole-run benchmark: a data directory
// with the contest file and the test data, and a contestant directory whose
// outputs are all correct paths.
//
//   make_contest ROOT TESTS VERTICES EDGES PATH_BYTES [SEED]
//
// ROOT/data gets verseny.dat, macska.be<id> and macska.ki<id>; ROOT/work gets
// macska.exe, macska.ki<id> (a path line of about PATH_BYTES bytes) and
// macska.st<id>. Only the standard library is used.
//
// Each graph: the cat starts at 1, the mouse at 2, and vertex N is the only
// hole (no edge leaves it). Every cat time lies in 1000..9000, so the cat
// needs at least 1000 to reach any vertex. The mouse walks a cycle over
// vertices 2..L (L - 1 even) whose mouse times alternate 1 and -1, so its
// arrival time stays 0 or 1 however long the walk, and then steps to N.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char TestIds[] = "123456789abcdefghijk";
constexpr const char* LineEnd = "\r\n";

struct Settings {
  std::filesystem::path Root;
  int Tests = 0;
  int Vertices = 0;
  int Edges = 0;
  std::int64_t PathBytes = 0;
  std::uint32_t Seed = 1;
};

void Fail(const std::string& message) {
  std::cerr << "make_contest: " << message << "\n";
  std::exit(2);
}

std::ofstream Create(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail("cannot create " + path.string());
  return out;
}

// The cycle the mouse walks: 2, 3, ..., last, back to 2.
std::vector<int> MouseCycle(int vertices) {
  int last = std::min(vertices - 1, 41);
  if ((last - 1) % 2 != 0) --last;  // an even number of vertices on the cycle
  std::vector<int> cycle;
  for (int v = 2; v <= last; ++v) cycle.push_back(v);
  return cycle;
}

void WriteTestInput(const Settings& s, const std::vector<int>& cycle, std::mt19937& random,
                    const std::filesystem::path& path) {
  const int hole = s.Vertices;
  // The mouse's edges: around the cycle, and from the cycle's start to the hole.
  std::vector<std::pair<std::pair<int, int>, int>> mouseEdges;
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    const int from = cycle[i];
    const int to = cycle[(i + 1) % cycle.size()];
    mouseEdges.push_back({{from, to}, i % 2 == 0 ? 1 : -1});
  }
  mouseEdges.push_back({{cycle.front(), hole}, 1});

  std::set<std::pair<int, int>> used;
  for (const auto& edge : mouseEdges) used.insert(edge.first);
  const std::int64_t possible = static_cast<std::int64_t>(s.Vertices - 1) * (s.Vertices - 1);
  const std::int64_t others = s.Edges - static_cast<std::int64_t>(mouseEdges.size());
  if (others < 0 || others + static_cast<std::int64_t>(used.size()) > possible) {
    Fail("the edge count does not fit the vertex count");
  }

  std::uniform_int_distribution<int> vertex(1, s.Vertices);
  std::uniform_int_distribution<int> catTime(1000, 9000);
  std::uniform_int_distribution<int> mouseTime(1, 9000);
  std::ofstream out = Create(path);
  out << s.Vertices << ' ' << s.Edges << LineEnd << 1 << ' ' << 2 << LineEnd;
  for (std::int64_t written = 0; written < others;) {
    const int from = vertex(random);
    const int to = vertex(random);
    if (from == hole || from == to || !used.insert({from, to}).second) continue;
    out << from << ' ' << to << ' ' << catTime(random) << ' ' << mouseTime(random) << LineEnd;
    ++written;
  }
  for (const auto& [pair, mouse] : mouseEdges) {
    out << pair.first << ' ' << pair.second << ' ' << catTime(random) << ' ' << mouse << LineEnd;
  }
}

// The start vertex, whole rounds of the cycle while the line stays below
// `bytes`, then the hole.
void WritePath(const std::vector<int>& cycle, int hole, std::int64_t bytes,
               const std::filesystem::path& path) {
  std::ofstream out = Create(path);
  std::string round;
  for (std::size_t i = 1; i <= cycle.size(); ++i) {
    round += ' ';
    round += std::to_string(cycle[i % cycle.size()]);
  }
  const std::string start = std::to_string(cycle.front());
  const std::string end = " " + std::to_string(hole) + LineEnd;
  std::int64_t length = static_cast<std::int64_t>(start.size() + end.size());
  out << start;
  while (length + static_cast<std::int64_t>(round.size()) <= bytes) {
    out << round;
    length += static_cast<std::int64_t>(round.size());
  }
  out << end;
}

void WriteTimeRecord(const std::filesystem::path& path) {
  // 20 ticks, status 0: two little-endian 32-bit integers.
  const unsigned char record[8] = {20, 0, 0, 0, 0, 0, 0, 0};
  std::ofstream out = Create(path);
  out.write(reinterpret_cast<const char*>(record), sizeof record);
}

void WriteContestFile(const Settings& s, const std::filesystem::path& path) {
  std::ofstream out = Create(path);
  out << 1 << LineEnd << "macska" << LineEnd << 10 << LineEnd << s.Tests << LineEnd << 1 << LineEnd;
  for (int t = 1; t <= s.Tests; ++t) out << (t == 1 ? "" : " ") << 5;
  out << LineEnd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    Fail("usage: make_contest ROOT TESTS VERTICES EDGES PATH_BYTES [SEED]");
  }
  Settings s;
  s.Root = argv[1];
  s.Tests = std::atoi(argv[2]);
  s.Vertices = std::atoi(argv[3]);
  s.Edges = std::atoi(argv[4]);
  s.PathBytes = std::atoll(argv[5]);
  if (argc == 7) s.Seed = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10));
  if (s.Tests < 1 || s.Tests > 20) Fail("TESTS must lie in 1..20");
  if (s.Vertices < 4 || s.Vertices > 100) Fail("VERTICES must lie in 4..100");

  const std::filesystem::path data = s.Root / "data";
  const std::filesystem::path work = s.Root / "work";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(work);
  WriteContestFile(s, data / "verseny.dat");
  Create(work / "macska.exe") << "contestant program\n";

  std::mt19937 random(s.Seed);
  const std::vector<int> cycle = MouseCycle(s.Vertices);
  for (int t = 0; t < s.Tests; ++t) {
    const std::string id(1, TestIds[t]);
    WriteTestInput(s, cycle, random, data / ("macska.be" + id));
    WritePath(cycle, s.Vertices, 0, data / ("macska.ki" + id));  // the start, then the hole
    WritePath(cycle, s.Vertices, s.PathBytes, work / ("macska.ki" + id));
    WriteTimeRecord(work / ("macska.st" + id));
  }
  return 0;
}
