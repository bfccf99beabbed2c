// The jury's solution of the cat-and-mouse task in C++: the cat's times by
// all pairs (a pair without an edge costs 10000, and the cat's time to its
// own start is its shortest way back there), then the mouse's earliest
// arrivals at vertices it reaches strictly before the cat, to the first hole
// it settles. Reads macska.be, writes the mouse's way or 0 to macska.ki.
#include <cstdio>
#include <vector>

namespace {

constexpr long NoEdge = 10000;
using Matrix = std::vector<std::vector<long>>;

std::FILE* OpenInput() {
  std::FILE* in = std::fopen("macska.be", "rb");
  return in != nullptr ? in : std::fopen("MACSKA.BE", "rb");
}

}  // namespace

int main() {
  std::FILE* in = OpenInput();
  int n = 0, m = 0, catStart = 0, mouseStart = 0;
  if (in == nullptr || std::fscanf(in, "%d %d %d %d", &n, &m, &catStart, &mouseStart) != 4) {
    return 1;
  }
  Matrix cat(n + 1, std::vector<long>(n + 1, NoEdge));
  Matrix mouse = cat;
  for (int i = 0; i < m; ++i) {
    int a = 0, b = 0, c = 0, t = 0;
    if (std::fscanf(in, "%d %d %d %d", &a, &b, &c, &t) != 4) return 1;
    cat[a][b] = c;
    mouse[a][b] = t;
  }
  std::fclose(in);
  Matrix time = cat;
  for (int k = 1; k <= n; ++k) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (time[i][k] + time[k][j] < time[i][j]) time[i][j] = time[i][k] + time[k][j];
      }
    }
  }
  std::vector<bool> hole(n + 1, true);
  for (int v = 1; v <= n; ++v) {
    for (int to = 1; to <= n; ++to) {
      if (time[v][to] < NoEdge) hole[v] = false;
    }
  }
  const std::vector<long>& catArrival = time[catStart];
  std::vector<long> arrival(n + 1, -1);
  std::vector<int> previous(n + 1, 0);
  std::vector<bool> settled(n + 1, false);
  arrival[mouseStart] = 0;
  int reached = 0;
  for (;;) {
    int next = 0;
    for (int v = 1; v <= n; ++v) {
      if (!settled[v] && arrival[v] >= 0 && (next == 0 || arrival[v] < arrival[next])) next = v;
    }
    if (next == 0) break;
    settled[next] = true;
    if (hole[next]) {
      reached = next;
      break;
    }
    for (int to = 1; to <= n; ++to) {
      const long t = arrival[next] + mouse[next][to];
      if (!settled[to] && t < catArrival[to] && (arrival[to] < 0 || t < arrival[to])) {
        arrival[to] = t;
        previous[to] = next;
      }
    }
  }
  std::FILE* out = std::fopen("macska.ki", "wb");
  if (out == nullptr) return 1;
  if (reached == 0) {
    std::fputs("0\r\n", out);
  } else {
    std::vector<int> way{reached};
    while (way.back() != mouseStart) way.push_back(previous[way.back()]);
    for (auto v = way.rbegin(); v != way.rend(); ++v) {
      std::fprintf(out, "%s%d", v == way.rbegin() ? "" : " ", *v);
    }
    std::fputs("\r\n", out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
