// SHA-256 digests of bytes and files, shown as 64 lower-case hex digits: what
// the run records and the grade checks compare.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grader::tool {

// A digest computed piece by piece.
struct Sha256 {
  std::array<std::uint32_t, 8> State{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, 64> Block{};
  std::size_t Filled = 0;   // bytes waiting in Block
  std::uint64_t Total = 0;  // bytes taken in all
};

void Sha256Add(Sha256& digest, std::string_view bytes);

// The hex digest; `digest` is used up.
std::string Sha256Finish(Sha256& digest);

std::string Sha256Hex(std::string_view bytes);

// The digest of the file open as `handle`, read from its start; nullopt when
// a read fails.
std::optional<std::string> Sha256OfHandle(int handle);

}  // namespace grader::tool
