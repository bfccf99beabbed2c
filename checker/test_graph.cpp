#include "checker/test_graph.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "files/status.h"
#include "files/text_reader.h"

namespace grader {

namespace {

using TimeRow = std::array<std::int16_t, MaxVertices>;

// Both matrices in one pass, a whole row at a time: each row of the N x N
// block gets N cells of NoEdgeTime and then zeros, every other row zeros.
// Writing rows whole is ten times faster than cell by cell. Above 100
// vertices the block's last column is no cell of a row, which stops the run
// with 201 before anything is set; below 1 there is no block.
void FillMatrices(TestGraph& graph) {
  const std::int64_t n = graph.VertexCount;
  TimeRow blockRow{};
  if (n >= 1) std::fill_n(blockRow.begin(), CheckedIndex(n, MaxVertices) + 1, NoEdgeTime);
  const TimeRow otherRow{};
  for (std::int64_t from = 1; from <= MaxVertices; ++from) {
    const TimeRow& row = from <= n ? blockRow : otherRow;
    graph.MouseTime.Row(from) = row;
    graph.CatTime.Row(from) = row;
  }
}

}  // namespace

TestGraph ReadTestGraph(TextReader& input) {
  TestGraph graph;
  graph.VertexCount = ReadInt(input);
  graph.EdgeCount = ReadInt(input);
  SkipLine(input);
  CheckIoStatus();
  graph.CatStart = ReadInt(input);
  graph.MouseStart = ReadInt(input);
  SkipLine(input);
  CheckIoStatus();

  FillMatrices(graph);

  for (std::int64_t edge = 1; edge <= graph.EdgeCount; ++edge) {
    std::array<std::int32_t, 4> line{};  // from, to, the cat's time, the mouse's time
    ReadInts(input, line.data(), line.size());
    const auto [from, to, catTime, mouseTime] = line;
    SkipLine(input);
    CheckIoStatus();
    const auto cat = CheckedNarrow<std::int16_t>(catTime);
    graph.CatTime.At(from, to) = cat;
    const auto mouse = CheckedNarrow<std::int16_t>(mouseTime);
    graph.MouseTime.At(from, to) = mouse;
  }
  return graph;
}

namespace {

// One row of step k the plain way: j in order, each sum through CheckedSum16,
// each cell read afresh. The one place where the distances stop with 215.
void RelaxRowPlain(TimeMatrix& time, std::int64_t i, std::int64_t k, std::int64_t n) {
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int16_t through = CheckedSum16(time.At(i, k), time.At(k, j));
    if (through < time.At(i, j)) time.At(i, j) = through;
  }
}

void RelaxStepPlain(TimeMatrix& time, std::int64_t k, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) RelaxRowPlain(time, i, k, n);
}

// Cells taken as one vector value. Its sums and comparisons act on every
// cell at once at every optimisation level, whatever the compiler's loop
// vectoriser makes of the code around it.
constexpr std::size_t BlockCells = 8;
typedef std::int16_t CellBlock __attribute__((vector_size(BlockCells * sizeof(std::int16_t))));

// True when `throughK` plus every value from `lowest` to `highest` fits 16
// bits. It only chooses the loop: a sum that does not fit is stopped by the
// plain loop's CheckedSum16.
bool SumsFit16(int throughK, int lowest, int highest) {
  return throughK + lowest >= std::numeric_limits<std::int16_t>::min() &&
         throughK + highest <= std::numeric_limits<std::int16_t>::max();
}

// The BlockCells cells of `row` from `j`, and the same stored back.
[[gnu::always_inline]] inline CellBlock LoadBlock(const TimeRow& row, std::size_t j) {
  CellBlock cells;
  std::memcpy(&cells, row.data() + j, sizeof cells);
  return cells;
}

[[gnu::always_inline]] inline void StoreBlock(TimeRow& row, std::size_t j, CellBlock cells) {
  std::memcpy(row.data() + j, &cells, sizeof cells);
}

// row[j] := min(row[j], throughK + rowK[j]) for the BlockCells cells from
// `j`, every sum known to fit 16 bits. Both blocks are loaded before the
// row's is stored, so `row` may be `rowK`.
[[gnu::always_inline]] inline void RelaxBlock(TimeRow& row, const TimeRow& rowK,
                                              std::int16_t throughK, std::size_t j) {
  const CellBlock cells = LoadBlock(row, j);
  const CellBlock through = LoadBlock(rowK, j) + throughK;
  const CellBlock lower = through < cells;  // all bits set where the sum is lower
  StoreBlock(row, j, (through & lower) | (cells & ~lower));
}

// row[j] := min(row[j], throughK + rowK[j]) for the first `n` cells; every
// sum is known to fit 16 bits. The cells behind the last whole block are
// taken as one block ending at cell n: the minimum is idempotent, so the
// cells it takes again stay as they are.
void RelaxRowFast(TimeRow& row, const TimeRow& rowK, std::int16_t throughK, std::size_t n) {
  std::size_t j = 0;
  for (; j + BlockCells <= n; j += BlockCells) RelaxBlock(row, rowK, throughK, j);
  if (j == n) return;
  if (n >= BlockCells) return RelaxBlock(row, rowK, throughK, n - BlockCells);
  for (; j < n; ++j) {
    const auto through = static_cast<std::int16_t>(throughK + rowK[j]);
    row[j] = std::min(row[j], through);
  }
}

// Step k when CatTime[k][k] >= 0. A sum through k is then never below the
// cell of row k or column k that it would replace, so neither changes during
// the step: every sum of row i is [i][k] + [k][j] with the values at the
// step's start, the order of j does not matter, and row i overflows exactly
// when [i][k] plus the least or the greatest cell of row k does. Such a row is
// handed to the plain loop, which stops at the same cell as it always would,
// with the cells before it relaxed as before.
void RelaxStepFast(TimeMatrix& time, std::int64_t k, std::int64_t n) {
  const TimeRow rowK = time.Row(k);
  const auto cells = static_cast<std::size_t>(n);
  const auto [least, greatest] = std::minmax_element(rowK.begin(), rowK.begin() + n);
  const int lowest = *least;
  const int highest = *greatest;
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int16_t throughK = time.At(i, k);
    if (!SumsFit16(throughK, lowest, highest)) {
      RelaxRowPlain(time, i, k, n);
    } else if (i != k) {  // row k itself keeps its values
      RelaxRowFast(time.Row(i), rowK, throughK, cells);
    }
  }
}

// The cells of the one-row form, 0..16383, are those whose 16 bits have the
// top two clear: two such cells sum to 32766 at most.
constexpr std::uint16_t OutsideOneRow = 0xC000;

// True when every cell of the N x N block lies in 0..16383: the bits of all
// of them together have the top two clear.
bool BlockFitsOneRow(const TimeMatrix& time, std::int64_t n) {
  const auto cells = static_cast<std::size_t>(n);
  CellBlock bits{};
  std::int16_t tailBits = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const TimeRow& row = time.Row(i);
    std::size_t j = 0;
    for (; j + BlockCells <= cells; j += BlockCells) bits |= LoadBlock(row, j);
    if (j == cells) continue;
    if (cells >= BlockCells) {
      bits |= LoadBlock(row, cells - BlockCells);
    } else {
      for (; j < cells; ++j) tailBits = static_cast<std::int16_t>(tailBits | row[j]);
    }
  }
  for (std::size_t cell = 0; cell < BlockCells; ++cell) {
    tailBits = static_cast<std::int16_t>(tailBits | bits[cell]);
  }
  return (static_cast<std::uint16_t>(tailBits) & OutsideOneRow) == 0;
}

// The start's row as the cheapest walk of one or more edges to every vertex:
// the row starts as the start's edges, and each round settles the nearest
// vertex not yet settled and relaxes the row through that vertex's row. Every
// cell is in 0..16383, so no sum leaves 16 bits.
void ComputeStartRow(TimeMatrix& time, std::int64_t start, std::int64_t n) {
  TimeRow& row = time.Row(start);
  const auto cells = static_cast<std::size_t>(n);
  std::array<std::size_t, MaxVertices> pending;  // the vertices not yet settled, from 0
  for (std::size_t v = 0; v < cells; ++v) pending[v] = v;
  for (std::size_t left = cells; left > 0;) {
    std::size_t nearest = 0;
    for (std::size_t p = 1; p < left; ++p) {
      if (row[pending[p]] < row[pending[nearest]]) nearest = p;
    }
    const std::size_t settled = pending[nearest];
    pending[nearest] = pending[--left];
    // Through the start itself the row only meets its own cells again, larger.
    const auto vertex = static_cast<std::int64_t>(settled) + 1;
    if (vertex != start) RelaxRowFast(row, time.Row(vertex), row[settled], cells);
  }
}

}  // namespace

void ComputeCatTimes(TestGraph& graph) {
  TimeMatrix& time = graph.CatTime;
  const std::int64_t n = graph.VertexCount;
  const std::int64_t start = graph.CatStart;
  // With 1 <= N <= 100 and every cell of the block in 0..16383 the all-pairs
  // step never sums past 32766: it cannot stop with 215, and no diagonal cell
  // turns negative. Its row of the start is then the cheapest walk of one or
  // more edges, which the single-source search gives with the same 16-bit
  // values (a vertex's own cell is its cheapest cycle, or 10000). The other
  // rows stay as read, and the hole test cannot tell: with no negative time a
  // walk costs at least its first edge, so a row has a cell below 10000 after
  // the step exactly when it had one before. A negative time, a cell above
  // 16383 (2 vertices, 1->2 and 2->1 both 16384 stop with 215) or a start
  // outside 1..N takes the all-pairs step.
  if (n < 1 || n > MaxVertices || start < 1 || start > n || !BlockFitsOneRow(time, n)) {
    return ComputeCatDistances(graph);
  }
  ComputeStartRow(time, start, n);
}

void ComputeCatDistancesPlain(TestGraph& graph) {
  const std::int64_t n = graph.VertexCount;
  for (std::int64_t k = 1; k <= n; ++k) RelaxStepPlain(graph.CatTime, k, n);
}

void ComputeCatDistances(TestGraph& graph) {
  TimeMatrix& time = graph.CatTime;
  const std::int64_t n = graph.VertexCount;
  // Beyond 100 vertices the plain loop meets its index stop at once.
  if (n > MaxVertices) return ComputeCatDistancesPlain(graph);
  for (std::int64_t k = 1; k <= n; ++k) {
    if (time.At(k, k) < 0) {
      RelaxStepPlain(time, k, n);
    } else {
      RelaxStepFast(time, k, n);
    }
  }
}

}  // namespace grader
