/*
 * Computes SHA-256 digests as lowercase hex, from bytes in memory or an open file. Sha256Add
 * collects input in the digest's block and compresses each time it fills; Sha256Finish pads,
 * compresses the rest and writes out the state. Finishing changes the digest, so it is done once,
 * after the last bytes are added.
 */
#include "tool/records/sha256.h"

#include <unistd.h>

#include <cerrno>

namespace grader::tool {
namespace {

constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t Rotate(std::uint32_t value, int bits) {
  // Holds for 1 to 31 bits; 0 would shift by 32, which is undefined.
  return (value >> bits) | (value << (32 - bits));
}

void Compress(Sha256& digest) {
  std::array<std::uint32_t, 64> w{};
  // Words are read most significant byte first whatever the host's order: 01 02 03 04 becomes
  // 0x01020304.
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = static_cast<std::uint32_t>(digest.Block[4 * i]) << 24 |
           static_cast<std::uint32_t>(digest.Block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(digest.Block[4 * i + 2]) << 8 |
           static_cast<std::uint32_t>(digest.Block[4 * i + 3]);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // The sums here and below rely on unsigned arithmetic wrapping at 32 bits.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = digest.State;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
    const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choice + RoundConstants[i] + w[i];
    const std::uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    // The right side is built in full from the old words before the assignment, so no word is
    // overwritten too early.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (std::size_t i = 0; i < 8; ++i) digest.State[i] += v[i];
}

}  // namespace

void Sha256Add(Sha256& digest, std::string_view bytes) {
  digest.Total += bytes.size();
  for (const char byte : bytes) {
    digest.Block[digest.Filled++] = static_cast<unsigned char>(byte);
    // A full block is compressed at once, so Filled is below 64 between calls and Sha256Finish has
    // room for its 0x80.
    if (digest.Filled == digest.Block.size()) {
      Compress(digest);
      digest.Filled = 0;
    }
  }
}

std::string Sha256Finish(Sha256& digest) {
  // Total counts message bytes only, so the padding below does not enter the length.
  const std::uint64_t bits = digest.Total * 8;
  digest.Block[digest.Filled++] = 0x80;
  // The length takes the last 8 bytes of a block. A 55-byte message fills 56 with its 0x80 and
  // fits in one block; a 56-byte message fills 57 and needs a second.
  if (digest.Filled > 56) {
    while (digest.Filled < 64) digest.Block[digest.Filled++] = 0;
    Compress(digest);
    digest.Filled = 0;
  }
  while (digest.Filled < 56) digest.Block[digest.Filled++] = 0;
  // Most significant byte first: "abc" is 24 bits, so the block ends in 0x18.
  for (int i = 7; i >= 0; --i) {
    digest.Block[digest.Filled++] = static_cast<unsigned char>(bits >> (8 * i));
  }
  Compress(digest);
  constexpr std::string_view Hex = "0123456789abcdef";
  std::string text;
  for (const std::uint32_t word : digest.State) {
    // Going from the high four bits down keeps leading zeros, so eight words give 64 digits.
    for (int shift = 28; shift >= 0; shift -= 4) text += Hex[(word >> shift) & 0xf];
  }
  return text;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 digest;
  Sha256Add(digest, bytes);
  return Sha256Finish(digest);
}

std::optional<std::string> Sha256OfHandle(int handle) {
  Sha256 digest;
  std::array<char, 1 << 16> buffer{};
  off_t offset = 0;
  for (;;) {
    // Reading at an explicit offset starts from the file's beginning and leaves the handle's own
    // position alone.
    const ssize_t got = ::pread(handle, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    // A failed read gives none rather than the digest of the part read so far.
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    Sha256Add(digest, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
  return Sha256Finish(digest);
}

}  // namespace grader::tool
