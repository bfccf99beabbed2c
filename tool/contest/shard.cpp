/*
 * Parses a shard such as "2/5" into its index and count, giving nullopt for malformed or
 * out-of-range text.
 */
#include "tool/contest/shard.h"

#include <charconv>

namespace grader::tool {

std::optional<Shard> ParseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  Shard shard;
  const auto index = std::from_chars(text.data(), text.data() + slash, shard.Index);
  const auto count =
      std::from_chars(text.data() + slash + 1, text.data() + text.size(), shard.Count);
  // Each number must fill its side of the slash, so "1/3x" and "/3" are refused, and so is "3/3".
  if (index.ec != std::errc() || index.ptr != text.data() + slash || count.ec != std::errc() ||
      count.ptr != text.data() + text.size() || shard.Count < 1 || shard.Index < 0 ||
      shard.Index >= shard.Count) {
    return std::nullopt;
  }
  return shard;
}

}  // namespace grader::tool
