/*
 * Checks the round trip of protected text, the pass-through of untagged text and the errors for
 * text that cannot be opened. Each test gets its own key folder, so no key carries over between
 * tests.
 */
#include "internal/protect/protector.h"

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::protect {
namespace {

class ProtectorTest : public ::testing::Test {
 protected:
  // Declared before the protector, whose initializer needs this path.
  testsupport::TempDir tmp_;
  Protector protector_{platform::NewFileKeyStore(tmp_.path() / "keys"), "device-credentials"};
};

TEST_F(ProtectorTest, ProtectedTextHidesThePlainTextAndRevealsIt) {
  // The length of 8 is given because the text holds a zero byte, where a plain literal would stop.
  for (const std::string& plain : {std::string(), std::string("eyJhbGciOi.access-token"), std::string("bin\0ary\xff", 8)}) {
    auto sealed = protector_.Protect(plain);
    ASSERT_TRUE(sealed) << sealed.error().Message();
    EXPECT_TRUE(sealed->starts_with(kTag));
    // An empty text is found in any string, so the search would prove nothing.
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    EXPECT_NE(*sealed, protector_.Protect(plain).value()) << "every protection takes a fresh nonce";
    EXPECT_EQ(protector_.Reveal(*sealed).value(), plain);
  }
}

TEST_F(ProtectorTest, UntaggedTextIsTakenAsStoredBeforeProtection) {
  EXPECT_EQ(protector_.Reveal("legacy-plain-token").value(), "legacy-plain-token");
}

TEST_F(ProtectorTest, DamagedOrForeignTextIsAnError) {
  auto sealed = protector_.Protect("secret").value();
  std::string flipped = sealed;
  // Picks a letter that differs from the present one; writing A over an A would leave the text
  // whole.
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  testsupport::TempDir other_dir;
  // The same key name in another folder, so only the key itself differs.
  Protector other(platform::NewFileKeyStore(other_dir.path()), "device-credentials");
  for (const std::string& bad : {flipped, std::string(kTag) + "!!!", std::string(kTag)}) {
    EXPECT_FALSE(protector_.Reveal(bad)) << bad;
  }
  auto foreign = other.Reveal(sealed);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().Message(), "reveal: the protected text does not open with this device's key");
  EXPECT_EQ(foreign.error().Message().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace qb::protect
