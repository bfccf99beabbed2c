// A large text kept in pieces that are written one after another: the parts
// made side by side on several threads (the rows of thousands of
// contestants) are pieces of their own, never copied into one text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

class PiecedText {
 public:
  PiecedText& operator+=(std::string_view text) {
    pieces_.back().append(text);
    return *this;
  }
  PiecedText& operator+=(char c) {
    pieces_.back() += c;
    return *this;
  }

  // Appends the texts of `count` parts in their order, made on at most
  // `threads` threads in runs of parts: `write(begin, end, piece)` appends
  // parts [begin, end) to the empty `piece`, with room for `partRoom` bytes a
  // part (a gigabyte at most in all). What a part writes must not depend on
  // the parts before it.
  void AppendInRuns(std::size_t count, unsigned threads, std::size_t partRoom,
                    const std::function<void(std::size_t, std::size_t, std::string&)>& write);

  // The pieces, to be written one after another.
  std::vector<std::string> TakePieces() && { return std::move(pieces_); }

 private:
  std::vector<std::string> pieces_ = std::vector<std::string>(1);
};

}  // namespace grader::tool
