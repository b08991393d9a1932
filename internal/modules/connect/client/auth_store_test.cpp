/*
 * Runs the credential store over a SQLite database and compares what it serves from memory with
 * what is stored. A second store over the same database plays the restart, since it begins with an
 * empty memory, and direct SQL plays rows that the store did not write itself. The later tests
 * change or damage the key that protects the tokens and check that reading fails until the device
 * is paired again.
 */
#include "internal/modules/connect/client/auth_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/timetext/timetext.h"

namespace qb::connect::testing {
namespace {

class AuthStoreTest : public ClientTest {
 protected:
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    auto read = db_->Query(ctx_, "SELECT device_id || '|' || store_id || '|' || expires_at FROM brenk_auth");
    EXPECT_TRUE(read);
    while (read && read->Next()) rows.push_back(read->Get<std::string>(0).value());
    return rows;
  }
  // Every byte SQLite keeps for the database, its write-ahead log included.
  std::string DatabaseBytes() const {
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
      auto path = dir_.path() / (std::string("brenk.db") + suffix);
      // The write-ahead log need not exist, so a missing file adds nothing instead of failing the
      // test.
      if (std::filesystem::exists(path)) bytes += testsupport::ReadFile(path);
    }
    return bytes;
  }
  // A store over the same database, as after a restart.
  std::shared_ptr<AuthStore> Reopened() { return std::make_shared<AuthStore>(db_, protector_, clock_); }
};

TEST_F(AuthStoreTest, UnpairedUntilSaved) {
  EXPECT_TRUE(auth_->IsTokenExpiring(300s)) << "nothing in memory yet";
  auto loaded = auth_->Load(ctx_);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(Is(loaded.error(), ErrDeviceNotPaired));
  EXPECT_EQ(loaded.error().Message(), "device is not paired");

  // The absence is served from memory from now on: a row written behind the
  // store's back is not read, and Save pairs.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO brenk_auth (device_id, store_id, access_token, refresh_token, expires_at) "
                              "VALUES ('dev-9', '7', 'a', 'r', '')"));
  // The row for dev-9 is in the table by now, yet the earlier miss still answers.
  EXPECT_TRUE(Is(auth_->Load(ctx_).error(), ErrDeviceNotPaired));
  // Save deletes that row as it writes its own, so dev-1 is the pairing left.
  Pair();
  EXPECT_EQ(auth_->Load(ctx_)->DeviceID, "dev-1");
}

TEST_F(AuthStoreTest, SaveKeepsOneRowAndTheTokensOnlyInProtectedForm) {
  Pair(1h, "first-access-token", "first-refresh-token");
  // The second pairing must replace the first: one row is expected, with the expiry two hours
  // ahead.
  Pair(2h, "second-access-token", "second-refresh-token");
  const std::string expiry = timetext::FormatRFC3339(clock_->Now() + 2h);
  EXPECT_THAT(Rows(), ::testing::ElementsAre("dev-1|42|" + expiry));
  EXPECT_FALSE(auth_->IsTokenExpiring(300s));

  // Read through a fresh store, because auth_ would answer from memory and prove nothing about the
  // row.
  auto loaded = Reopened()->Load(ctx_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->AccessToken, "second-access-token");
  EXPECT_EQ(loaded->RefreshToken, "second-refresh-token");
  // The equalities here rest on the test's clock not moving between the calls.
  EXPECT_EQ(loaded->ExpiresAt, clock_->Now() + 2h);
  EXPECT_EQ(loaded->PairedAt, clock_->Now());

  ASSERT_TRUE(auth_->UpdateTokens(ctx_, "third-access-token", "third-refresh-token", clock_->Now() + 3h));
  // Another fresh store is needed, as one that has already loaded would still serve the second
  // token.
  EXPECT_EQ(Reopened()->Load(ctx_)->AccessToken, "third-access-token");
  const std::string bytes = DatabaseBytes();
  // The first access token is looked for too, since SQLite can keep the bytes of deleted rows in
  // its files.
  for (const char* token : {"first-access-token", "second-access-token", "second-refresh-token",
                            "third-access-token", "third-refresh-token"}) {
    EXPECT_EQ(bytes.find(token), std::string::npos) << token;
  }
}

TEST_F(AuthStoreTest, ARowStoredWithoutProtectionStillLoads) {
  // The tokens are inserted as plain text, the expiry does not parse and paired_at is left out;
  // the load has to cope with all three.
  ASSERT_TRUE(db_->Exec(ctx_,
                        "INSERT INTO brenk_auth (device_id, store_id, access_token, refresh_token, expires_at) "
                        "VALUES ('dev-9', '7', 'legacy-access', 'legacy-refresh', 'not a time')"));
  auto loaded = auth_->Load(ctx_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->AccessToken, "legacy-access");
  EXPECT_EQ(loaded->RefreshToken, "legacy-refresh");
  EXPECT_EQ(loaded->ExpiresAt, clock::SystemTime{}) << "an unreadable expiry loads as the zero time";
  EXPECT_TRUE(auth_->IsTokenExpiring(300s));
}

TEST_F(AuthStoreTest, LoadHandsOutCopies) {
  Pair();
  auto copy = auth_->Load(ctx_).value();
  // Changes the caller's copy only. Were the cached credentials handed out by reference, the next
  // Load would return "changed".
  copy.AccessToken = "changed";
  EXPECT_EQ(auth_->Load(ctx_)->AccessToken, "device-access");
}

TEST_F(AuthStoreTest, ClearUnpairsAndLaterTokenUpdatesStoreNothing) {
  Pair();
  ASSERT_TRUE(auth_->Clear(ctx_));
  EXPECT_TRUE(auth_->IsTokenExpiring(300s));
  // The update succeeds although there is no row to change, and it must not create one or bring
  // the credentials back into memory.
  ASSERT_TRUE(auth_->UpdateTokens(ctx_, "a", "r", clock_->Now() + 1h));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Is(auth_->Load(ctx_).error(), ErrDeviceNotPaired));
}

TEST_F(AuthStoreTest, TokensSealedWithAnotherKeyDoNotLoad) {
  Pair();
  testsupport::TempDir other_keys;
  // Same database and same key name, but another key directory, so this store's key is not the one
  // that sealed the tokens.
  auto stranger = std::make_shared<AuthStore>(
      db_, std::make_shared<protect::Protector>(platform::NewFileKeyStore(other_keys.path()), "device-credentials"),
      clock_);
  auto loaded = stranger->Load(ctx_);
  ASSERT_FALSE(loaded);
  // The access token is revealed first, so it is the one the error names.
  EXPECT_THAT(loaded.error().Message(), ::testing::StartsWith("read access token: "));
}

// A key file damaged between runs: the next start cannot read the pairing,
// pairing again on that run replaces the key, and the run after reads the new
// pairing.
TEST_F(AuthStoreTest, PairingAgainReplacesADamagedKeyFile) {
  namespace fs = std::filesystem;
  const fs::path key = dir_.path() / "keys" / "device-credentials.key";
  const fs::path elsewhere = dir_.path() / "elsewhere.key";
  // It has the length of a proper key, so in the symlink case the link itself is the only thing
  // wrong.
  const std::string foreign(platform::kSecretKeyBytes, 'y');
  struct Damage {
    std::string name;
    std::function<void()> apply;
    bool set_aside;
  };
  // The "replaced" key has the right length and cannot be told from a good one, so it is not set
  // aside; only revealing the tokens fails. The short file and the link are recognisable as
  // damaged, and each is expected to log one record.
  const std::vector<Damage> damages = {
      {"short", [&] { testsupport::WriteFile(key, "short"); }, true},
      {"replaced", [&] { testsupport::WriteFile(key, std::string(platform::kSecretKeyBytes, 'x')); }, false},
      {"symlinked",
       [&] {
         testsupport::WriteFile(elsewhere, foreign);
         fs::remove(key);
         fs::create_symlink(elsewhere, key);
       },
       true},
  };
  // Each run builds its own key store and protector as well as its own store, so neither a key nor
  // credentials carry over in memory from the run before.
  const auto next_run = [&] {
    return std::make_shared<AuthStore>(
        db_, std::make_shared<protect::Protector>(platform::NewFileKeyStore(key.parent_path(), log_.Logger()),
                                                  "device-credentials"),
        clock_);
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Each round starts from a good pairing, so that the failed load further down is due to the
    // damage alone.
    ASSERT_TRUE(
        next_run()->Save(ctx_, {.DeviceID = "dev-1", .StoreID = "42", .AccessToken = "old", .RefreshToken = "r"}));
    damage.apply();
    // The log gathers records over all rounds, so the check compares the growth in this one, by
    // one or by none.
    const std::size_t set_aside_before = log_.WithMessage("damaged key file set aside, a fresh key replaces it").size();

    auto run = next_run();
    // The same run goes on to save: its failed read comes first, and pairing again must work
    // without a restart in between.
    EXPECT_FALSE(run->Load(ctx_));
    const std::string access = "new-" + damage.name;
    ASSERT_TRUE(run->Save(ctx_, {.DeviceID = "dev-2", .StoreID = "42", .AccessToken = access, .RefreshToken = "r"}));
    // Only a further run shows that the key now on disk is the one the new tokens were sealed
    // with.
    auto loaded = next_run()->Load(ctx_);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    EXPECT_EQ(loaded->AccessToken, access);
    EXPECT_EQ(log_.WithMessage("damaged key file set aside, a fresh key replaces it").size(),
              set_aside_before + (damage.set_aside ? 1 : 0));
    // After the symlink round the key must be a file of its own, not a link to the file elsewhere.
    EXPECT_FALSE(fs::is_symlink(key));
  }
  EXPECT_EQ(testsupport::ReadFile(elsewhere), foreign) << "the link was never followed";
}

TEST_F(AuthStoreTest, ExpiresWithinComparesNowPlusTheDuration) {
  const auto now = clock_->Now();
  // One second decides it: 299 s falls inside the 300 s window, while exactly 300 s falls outside.
  // With a window of zero, only a time already past counts.
  EXPECT_TRUE(ExpiresWithin(*clock_, now + 299s, 300s));
  EXPECT_FALSE(ExpiresWithin(*clock_, now + 300s, 300s));
  EXPECT_TRUE(ExpiresWithin(*clock_, now - 1s, 0s));
  EXPECT_FALSE(ExpiresWithin(*clock_, now + 1s, 0s));
}

}  // namespace
}  // namespace qb::connect::testing
