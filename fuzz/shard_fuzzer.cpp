// --shard I/N parsing on arbitrary text: what it accepts is a part 0..N-1 of
// N >= 1 parts, written as two decimal numbers around one slash, and its own
// form reads back the same.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/contest/shard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<tool::Shard> shard = tool::ParseShard(text);
  if (!shard) return 0;
  if (shard->Count < 1 || shard->Index < 0 || shard->Index >= shard->Count) {
    fuzz::Fail("accepted a part outside 0..N-1");
  }
  if (std::count(text.begin(), text.end(), '/') != 1) fuzz::Fail("accepted more than one slash");
  for (const char c : text) {
    if (c != '/' && c != '-' && (c < '0' || c > '9')) fuzz::Fail("accepted a byte of no number");
  }
  const std::optional<tool::Shard> again =
      tool::ParseShard(fmt::format("{}/{}", shard->Index, shard->Count));
  if (!again || again->Index != shard->Index || again->Count != shard->Count) {
    fuzz::Fail("its own form reads otherwise");
  }
  return 0;
}
