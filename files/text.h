// Texts: byte strings of bounded length, stored byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace grader {

// A byte string of at most Capacity bytes. Every store keeps the first
// Capacity bytes and remembers that it had to cut, so that a file name that
// no longer fits can be refused instead of used cut.
template <std::size_t Capacity>
class BoundedText {
 public:
  static_assert(Capacity <= 255, "texts hold at most 255 bytes");

  constexpr BoundedText() = default;
  constexpr BoundedText(std::string_view bytes) { Assign(bytes); }  // NOLINT: texts convert freely

  // Replaces the contents with the first Capacity bytes of `bytes`.
  constexpr void Assign(std::string_view bytes) {
    length_ = 0;
    cut_ = false;
    Append(bytes);
  }

  // Joins `bytes` behind the contents, keeping the first Capacity bytes.
  constexpr void Append(std::string_view bytes) {
    for (char byte : bytes) {
      if (length_ == Capacity) {
        cut_ = true;
        return;
      }
      bytes_[length_++] = byte;
    }
  }

  template <std::size_t Other>
  constexpr void Append(const BoundedText<Other>& other) {
    Append(other.View());
    cut_ = cut_ || other.WasCut();
  }

  constexpr std::string_view View() const { return {bytes_.data(), length_}; }
  // The stored bytes, for changes in place that keep the length.
  constexpr char* MutableBytes() { return bytes_.data(); }
  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  // True when a store or join dropped bytes that did not fit.
  constexpr bool WasCut() const { return cut_; }

  friend constexpr bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.View() == b.View();
  }

 private:
  std::array<char, Capacity> bytes_{};
  std::size_t length_ = 0;
  bool cut_ = false;
};

constexpr std::size_t TextCapacity = 255;
constexpr std::size_t MessageCapacity = 80;

using Text = BoundedText<TextCapacity>;
using MessageText = BoundedText<MessageCapacity>;

// Upper-cases the letters a-z; every other byte stays as it is.
Text UpperCase(const Text& text);

}  // namespace grader
