// The digests of the run records, against published test vectors, whole and
// fed piece by piece across the block and padding edges.
#include "tool/records/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace grader::tool {
namespace {

struct Vector {
  std::string Bytes;
  std::string Digest;
};

const Vector Vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesThePublishedDigests) {
  for (const Vector& vector : Vectors) {
    EXPECT_EQ(Sha256Hex(vector.Bytes), vector.Digest) << vector.Bytes.size() << " bytes";
  }
}

// Pieces that end on every offset around the 56-byte padding edge and the
// 64-byte block give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  for (std::size_t length = 50; length <= 130; ++length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(i * 7 + 3);
    for (std::size_t cut = 0; cut <= length; cut += 13) {
      Sha256 digest;
      Sha256Add(digest, std::string_view(bytes).substr(0, cut));
      Sha256Add(digest, std::string_view(bytes).substr(cut));
      EXPECT_EQ(Sha256Finish(digest), Sha256Hex(bytes)) << length << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace grader::tool
