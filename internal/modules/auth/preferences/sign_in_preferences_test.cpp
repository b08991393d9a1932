/*
 * Runs the sign-in repositories against a real SQLite file in a temporary directory, with a fake
 * clock that the tests advance by hand. Reopen() closes that file and opens it again, so what is
 * read afterwards has come from disk. Repositories refer to the store object that Reopen()
 * replaces, so the tests build new ones after calling it. Some checks go to the tables directly,
 * to see the stored form and not what a repository makes of it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "internal/clock/fake_clock.h"
#include "internal/modules/auth/preferences/login_preferences_repo.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::auth {
namespace {

using namespace std::chrono_literals;
using Addresses = std::vector<std::string>;

// A migrated database file that a test can close and open again, as a
// restart of the till does.
class SignInPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(); }

  void Reopen() {
    // Null on the first call, from SetUp, when there is nothing to close yet.
    if (db_) {
      ASSERT_TRUE(db_->Close());
    }
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    // Runs on every opening, so the migrations must leave the rows of an already migrated file
    // alone.
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
  }

  // Builds its repository on each call, so it works before and after a Reopen().
  Addresses All() {
    auto all = RecentEmailsRepo(*db_, clock_).All(ctx_);
    EXPECT_TRUE(all) << all.error().Message();
    return all.value_or(Addresses{});
  }

  std::string Setting(std::string_view key) {
    std::string value;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = ?", key).Scan(value));
    return value;
  }

  // Declared first and so destroyed last, after db_ has let go of the file inside it.
  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  clock::FakeClock clock_;
  std::unique_ptr<store::SQLiteStore> db_;
};

TEST_F(SignInPreferencesTest, RecentEmailsKeepTheTenNewestAcrossRestarts) {
  RecentEmailsRepo recent(*db_, clock_);
  // Eleven addresses one second apart give distinct times and so a definite order. Touching staff0
  // again at second 11 makes the oldest address the newest.
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(recent.Touch(ctx_, "staff" + std::to_string(i) + "@example.com"));
    clock_.Advance(1s);
  }
  ASSERT_TRUE(recent.Touch(ctx_, "staff0@example.com"));

  Reopen();
  Addresses all = All();
  // Eleven rows are stored but a search returns ten: staff0, then staff10 down to staff2. staff1,
  // last used at second 1, is the one cut off.
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all.front(), "staff0@example.com");
  EXPECT_EQ(all[1], "staff10@example.com");
  EXPECT_EQ(all.back(), "staff2@example.com");

  // The earlier repository refers to the store that Reopen() has replaced, so a new one is needed.
  RecentEmailsRepo reopened(*db_, clock_);
  ASSERT_TRUE(reopened.Delete(ctx_, "staff0@example.com"));
  EXPECT_EQ(All().front(), "staff10@example.com");
}

TEST_F(SignInPreferencesTest, RecentEmailsSearchByPrefix) {
  RecentEmailsRepo recent(*db_, clock_);
  for (std::string_view address : {"ada@example.com", "adam@example.com", "bob@example.com", "a_b@example.com"}) {
    ASSERT_TRUE(recent.Touch(ctx_, address));
    clock_.Advance(1s);
  }
  // LIKE ignores the case of ASCII letters, and adam comes first because it was touched a second
  // after ada.
  EXPECT_EQ(recent.Search(ctx_, "ADA").value_or(Addresses{}), (Addresses{"adam@example.com", "ada@example.com"}));
  EXPECT_EQ(recent.Search(ctx_, "bob@").value_or(Addresses{}), (Addresses{"bob@example.com"}));
  // The fallback is a non-empty list, so a failed search cannot pass for an empty result.
  EXPECT_EQ(recent.Search(ctx_, "zed").value_or(Addresses{"x"}), Addresses{});
  // LIKE's wildcards keep their meaning.
  EXPECT_EQ(recent.Search(ctx_, "a_").value_or(Addresses{}),
            (Addresses{"a_b@example.com", "adam@example.com", "ada@example.com"}));
}

TEST_F(SignInPreferencesTest, PruneForgetsAddressesUnusedForNinetyDays) {
  RecentEmailsRepo recent(*db_, clock_);
  ASSERT_TRUE(recent.Touch(ctx_, "old@example.com"));
  clock_.Advance(2 * 24h);
  ASSERT_TRUE(recent.Touch(ctx_, "recent@example.com"));
  // The first address is now 91 days old and the second 89, one on each side of the 90-day limit.
  clock_.Advance(89 * 24h);

  ASSERT_TRUE(recent.Prune(ctx_));
  EXPECT_EQ(All(), Addresses{"recent@example.com"});
}

TEST_F(SignInPreferencesTest, UserPrefsRoundTripColumnByColumn) {
  UserPrefsRepo prefs(*db_, clock_);
  // No row exists yet, so these are the defaults with the requested key filled in.
  EXPECT_EQ(prefs.Get(ctx_, "ada@example.com"), (UserPrefs{"ada@example.com", "checkout", ""}));

  ASSERT_TRUE(prefs.SetLastMode(ctx_, "ada@example.com", kModeTools));
  EXPECT_EQ(prefs.Get(ctx_, "ada@example.com"), (UserPrefs{"ada@example.com", "tools", ""}));
  // A phone number serves as a key too, although the column is called email.
  ASSERT_TRUE(prefs.SetLastStore(ctx_, "+447400123456", "42"));
  clock_.Advance(10s);
  ASSERT_TRUE(prefs.SetLastStore(ctx_, "ada@example.com", "43"));

  Reopen();
  UserPrefsRepo reopened(*db_, clock_);
  EXPECT_EQ(reopened.Get(ctx_, "ada@example.com"), (UserPrefs{"ada@example.com", "tools", "43"}));
  // This row was created by SetLastStore alone, so its mode is the default.
  EXPECT_EQ(reopened.Get(ctx_, "+447400123456"), (UserPrefs{"+447400123456", "checkout", "42"}));
  std::int64_t updated_at = 0;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT updated_at FROM user_preferences WHERE email = ?", "ada@example.com")
                  .Scan(updated_at));
  // The clock moved 10 seconds between the two writes to this row, so the stored time must be that
  // of the later one, not of the insert.
  EXPECT_EQ(updated_at, std::chrono::duration_cast<std::chrono::seconds>(
                            (clock::FakeClock::kDefaultStart + 10s).time_since_epoch())
                            .count());
}

TEST_F(SignInPreferencesTest, LoginCountryIsKeptInUpperCaseWhenSupported) {
  LoginPreferencesRepo login(db_.get());
  EXPECT_EQ(login.Country(ctx_), "");

  // Lower case and a trailing space, to show that the code is normalised before it is stored.
  ASSERT_TRUE(login.SetCountry(ctx_, "gb "));
  EXPECT_EQ(Setting("auth.login_country"), "GB");
  EXPECT_EQ(login.Country(ctx_), "GB");

  Status refused = login.SetCountry(ctx_, "ZZ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "unsupported phone country");
  // The refused code has left the earlier one in place.
  EXPECT_EQ(Setting("auth.login_country"), "GB");

  // Written past the repository, to show that reading normalises as well: " fr" comes back as
  // "FR", while "zz" below reads as empty although the row exists.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE settings SET value = ' fr' WHERE key = 'auth.login_country'"));
  EXPECT_EQ(login.Country(ctx_), "FR");
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE settings SET value = 'zz' WHERE key = 'auth.login_country'"));
  EXPECT_EQ(login.Country(ctx_), "");

  LoginPreferencesRepo without_db(nullptr);
  EXPECT_EQ(without_db.Country(ctx_), "");
  EXPECT_TRUE(without_db.SetCountry(ctx_, "ZZ"));
}

}  // namespace
}  // namespace qb::auth
