// Checked stores, indexes and 16-bit sums: the only sources of stops 201 and 215.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "files/stop.h"

namespace grader {

// Returns `value` when it lies in low..high; otherwise ends the run with stop
// 201 at the caller's place. Every narrowing store and every index goes
// through here.
constexpr std::int64_t CheckRange(std::int64_t value, std::int64_t low, std::int64_t high,
                                  SourceLocation where = SourceLocation::current()) {
  if (value < low || value > high) RuntimeStop(StopOutOfRange, where);
  return value;
}

// Stores a wider value into the narrower integer type Narrow, or stops with 201.
template <typename Narrow>
constexpr Narrow CheckedNarrow(std::int64_t value,
                               SourceLocation where = SourceLocation::current()) {
  return static_cast<Narrow>(CheckRange(value, std::numeric_limits<Narrow>::min(),
                                        std::numeric_limits<Narrow>::max(), where));
}

// The place of `index`, counted from 1, in a table dimension of `size`
// cells, counted from 0; an index outside 1..size stops with 201.
constexpr std::size_t CheckedIndex(std::int64_t index, std::size_t size,
                                   SourceLocation where = SourceLocation::current()) {
  return static_cast<std::size_t>(CheckRange(index, 1, static_cast<std::int64_t>(size), where)) - 1;
}

// The sum of two 16-bit values in 16-bit arithmetic; a true sum outside the
// 16-bit range ends the run with stop 215.
constexpr std::int16_t CheckedSum16(std::int16_t a, std::int16_t b,
                                    SourceLocation where = SourceLocation::current()) {
  const int sum = a + b;
  if (sum < std::numeric_limits<std::int16_t>::min() ||
      sum > std::numeric_limits<std::int16_t>::max()) {
    RuntimeStop(StopOverflow, where);
  }
  return static_cast<std::int16_t>(sum);
}

// A table with fixed bounds, indexed from 1 in both dimensions. Every access
// checks both indexes against the fixed bounds.
template <typename Cell, std::size_t Rows, std::size_t Columns>
class CheckedTable {
 public:
  constexpr Cell& At(std::int64_t row, std::int64_t column,
                     SourceLocation where = SourceLocation::current()) {
    return Row(row, where)[Column(column, where)];
  }
  constexpr const Cell& At(std::int64_t row, std::int64_t column,
                           SourceLocation where = SourceLocation::current()) const {
    return Row(row, where)[Column(column, where)];
  }

  // The whole row `row` (its index checked), for loops that go along it.
  constexpr std::array<Cell, Columns>& Row(std::int64_t row,
                                           SourceLocation where = SourceLocation::current()) {
    return rows_[CheckedIndex(row, Rows, where)];
  }
  constexpr const std::array<Cell, Columns>& Row(
      std::int64_t row, SourceLocation where = SourceLocation::current()) const {
    return rows_[CheckedIndex(row, Rows, where)];
  }

 private:
  static constexpr std::size_t Column(std::int64_t column, SourceLocation where) {
    return CheckedIndex(column, Columns, where);
  }

  std::array<std::array<Cell, Columns>, Rows> rows_{};
};

// A list with a fixed bound, indexed from 1, every access checked.
template <typename Cell, std::size_t Size>
class CheckedList {
 public:
  constexpr Cell& At(std::int64_t index, SourceLocation where = SourceLocation::current()) {
    return cells_[CheckedIndex(index, Size, where)];
  }
  constexpr const Cell& At(std::int64_t index,
                           SourceLocation where = SourceLocation::current()) const {
    return cells_[CheckedIndex(index, Size, where)];
  }

 private:
  std::array<Cell, Size> cells_{};
};

}  // namespace grader
