/*
 * Checks hashing and hex output together against known SHA-256 values.
 */
#include "internal/digest/sha256.h"

#include <gtest/gtest.h>

namespace qb::digest {
namespace {

TEST(Sha256Test, MatchesTheStandardVectors) {
  // Empty input has a digest too, so it is not a special case for callers.
  EXPECT_EQ(HexLower(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexLower(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Bytes after a NUL count.
  EXPECT_EQ(HexLower(Sha256(std::string_view("a\0b", 3))),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

}  // namespace
}  // namespace qb::digest
