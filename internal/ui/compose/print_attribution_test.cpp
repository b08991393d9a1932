/*
 * Checks what a print is attributed to, using a real SQLite database in a temporary folder. A
 * single test walks through the states in turn: no sources, sources that hold nothing yet, a
 * paired till, and a signed-in staff member with a different store selected. Each step builds on
 * what the earlier ones saved, so the blocks can't be reordered.
 */
#include "internal/ui/compose/print_attribution.h"

#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::compose {
namespace {

TEST(PrintAttributionTest, PairedTillAndSignedInStaff) {
  testsupport::TempDir dir;
  const Context ctx = Context::Background();
  auto opened = store::Open(dir.File("brenk.db"), logging::Discard());
  ASSERT_TRUE(opened) << opened.error().Message();
  std::shared_ptr<store::SQLiteStore> db = std::move(*opened);
  ASSERT_TRUE(store::RunMigrations(ctx, db->DB(), logging::Discard()));
  auto credentials = std::make_shared<connect::AuthStore>(
      db, std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir.path() / "keys"), "device-credentials"),
      std::make_shared<clock::FakeClock>());
  auto staff = std::make_shared<auth::AuthState>();

  // The capture is built and called in one expression, so every expectation sees the sources as
  // they are at that moment.
  EXPECT_EQ(AttributionCapture(nullptr, nullptr)(), print::Attribution{});
  EXPECT_EQ(AttributionCapture(credentials, staff)(), print::Attribution{}) << "unpaired, nobody signed in";

  ASSERT_TRUE(credentials->Save(ctx, {.DeviceID = "dev-1", .StoreID = "42", .AccessToken = "a", .RefreshToken = "r"}));
  auto paired = AttributionCapture(credentials, staff)();
  EXPECT_EQ(paired.StoreID, "42");
  EXPECT_EQ(paired.DeviceID, "dev-1");
  EXPECT_EQ(paired.StaffID, "");

  auth::UserInfo user;
  user.ID = "7";
  user.FirstName = "Ada";
  user.LastName = "Lind";
  auth::StoreInfo store;
  store.ID = "43";
  store.Name = "Harbour";
  // The saved credentials still name store 42, so a 43 in the result can only come from this
  // session. The device has no counterpart there and stays dev-1.
  staff->SetSession("session", user, store);
  auto signed_in = AttributionCapture(credentials, staff)();
  EXPECT_EQ(signed_in.StoreID, "43") << "the selected store wins";
  EXPECT_EQ(signed_in.DeviceID, "dev-1");
  EXPECT_EQ(signed_in.StaffID, "7");
  EXPECT_EQ(signed_in.StaffName, "Ada Lind");
  EXPECT_EQ(signed_in.Source, "");
}

}  // namespace
}  // namespace qb::compose
