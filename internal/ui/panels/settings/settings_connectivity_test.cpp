// The Connectivity section over the real cloud link module, paired from a
// stored credentials row, against the fake backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/platform/key_store.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/testing/settings_fixture.h"
#include "tests/fakes/http_fake.h"

namespace qb::settings {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::HasSubstr;
using testing::SettingsTest;

// Renames() compares the whole path, trailing slash included, and the scripted replies are
// registered under the same string.
constexpr const char* kDevicePath = "/v1/api/brenk/device/";
constexpr std::string_view kConfirm = "Are you sure? You will need to re-pair this device.";

class ConnectivityTest : public SettingsTest {
 protected:
  // The database is opened before the module is built, because the module's dependencies take db_.
  // The fake server already runs by then, so its address can go into the configuration that Init
  // reads.
  void SetUp() override {
    SettingsTest::SetUp();
    OpenDatabase();
    module_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"), .Clock = clock_});
    core::ModuleDeps deps{.Store = db_,
                          .EventBus = bus_,
                          .Config = config::NewProvider({{"connect.base_url", server_->BaseUrl()}}, "")->Sub("connect"),
                          .Logger = log_.Logger(),
                          .DeviceID = "01HZXW3QEXAMPLE0000000000",
                          .AppVersion = "1.2.3"};
    ASSERT_TRUE(module_->Init(ctx_, deps));
  }
  // Stop has to succeed after each test, including the one that has dropped the server.
  void TearDown() override {
    SettingsTest::TearDown();
    EXPECT_TRUE(module_->Stop(ctx_));
  }

  // The stored credentials a pairing leaves, and the name it gave the till.
  void Pair(std::string_view name = "Front till") {
    // The credentials are dated by the clock the module was built with. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(connect::testing::SaveStoredPairing(*module_->AuthStore(), clock_->Now()));
    module_->SetDeviceName(ctx_, name);
  }
  // Pairing comes before Make(), so the panel is built over a module that already has its
  // credentials and its name.
  SettingsPanel& MakePaired() {
    Pair();
    Make({.connectModule = module_});
    Frame();  // the field has taken the name
    return *panel_;
  }
  // Picks the rename requests out of everything the server has recorded, as copies in the order
  // recorded. It reads server_, so it can't be called once a test has reset it.
  std::vector<fakes::RecordedRequest> Renames() const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& request : server_->Requests()) {
      if (request.method == "PATCH" && request.path == kDevicePath) found.push_back(request);
    }
    return found;
  }
  // Replaces the field's text. The old name is cleared before the new text arrives, otherwise the
  // two would be joined, and the last frame lets the panel take the input before a test presses
  // Enter or Save.
  void Retype(const std::string& text) {
    TypeName("");
    ClearName();
    host_->Text(text);
    Frame();
  }

  Context ctx_ = Context::Background();
  // The clock starts at the present moment cut to whole seconds, so times taken from it carry no
  // fraction.
  std::shared_ptr<clock::FakeClock> clock_ =
      std::make_shared<clock::FakeClock>(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  // Held by a unique_ptr so that a test can reset it and leave the module with an address nobody
  // answers.
  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
  std::shared_ptr<connect::Module> module_;
};

// Three panels are made in turn: without a module, with an unpaired one and with a paired one. The
// name field needs the pairing, while the section itself needs only the module.
TEST_F(ConnectivityTest, TheSectionFollowsTheModuleAndThePairing) {
  Make();
  EXPECT_FALSE(Shows("CONNECTIVITY")) << "no cloud link";
  EXPECT_FALSE(Shows("Cloud Pairing"));

  Make({.connectModule = module_});
  EXPECT_TRUE(Shows("CONNECTIVITY"));
  EXPECT_TRUE(Shows("Not paired"));
  EXPECT_FALSE(Shows("Device Name"));

  MakePaired();
  EXPECT_TRUE(Shows("Connected to Quarn Ostrel"));
  EXPECT_TRUE(Shows("Unpair Device"));
  EXPECT_TRUE(Shows("Device Name"));
  EXPECT_TRUE(Shows("How this till appears in Quarn Ostrel and on other tills."));
  EXPECT_EQ(panel_->deviceNameText(), "Front till");
}

// Cancel must lead back to the first button with nothing removed. The second attempt runs with the
// server gone, which proves that unpairing depends on local work alone.
TEST_F(ConnectivityTest, UnpairAsksFirstAndClearsTheCredentialsWithoutTheBackend) {
  MakePaired();
  Click("Unpair Device");
  EXPECT_TRUE(panel_->confirmUnpair());
  EXPECT_EQ(ColourOf(kConfirm), components::AccentAmber);
  Click("Cancel");
  EXPECT_FALSE(Shows(kConfirm));
  EXPECT_TRUE(Shows("Unpair Device"));

  server_.reset();  // the backend is out of reach
  Click("Unpair Device");
  Click("Unpair");
  EXPECT_FALSE(panel_->confirmUnpair());
  Settle();
  EXPECT_EQ(panel_->statusMsg(), "Device unpaired successfully");
  EXPECT_FALSE(panel_->statusErr());
  // Starts at -1 so that a query which writes nothing can't pass for an empty table.
  std::int64_t rows = -1;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM brenk_auth").Scan(rows));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(std::ranges::count(bus_->All(), "connect.device.revoked", &events::Event::Type), 1);
  Frame();
  EXPECT_TRUE(Shows("Not paired"));
  EXPECT_FALSE(Shows("Device Name"));
}

// Names are judged without their outer spaces: three spaces count as blank, and "  Front till  "
// equals the current name. Both are answered on the spot, with no task queued.
TEST_F(ConnectivityTest, SavingRefusesWhatNeedsNoRenameAndSendsOneRenameForTwoEnters) {
  MakePaired();
  Retype("   ");
  Click("Save");
  EXPECT_EQ(panel_->statusMsg(), "Device name can't be blank.");
  EXPECT_TRUE(panel_->statusErr());
  Retype("  Front till  ");
  Enter();
  EXPECT_EQ(panel_->statusMsg(), "Device name unchanged");
  EXPECT_FALSE(panel_->statusErr());
  EXPECT_EQ(tasks_.Held(), 0u) << "nothing is sent";

  server_->Script("PATCH", kDevicePath, {Json(200, R"({"id":5,"name":"Bar"})")});
  Retype("Bar");
  // Both Enters come before Settle(), so the second one meets a rename still under way and must be
  // ignored. A single request at the server shows that it was.
  Enter();
  Enter();
  EXPECT_TRUE(panel_->savingDeviceName());
  EXPECT_TRUE(Shows("Saving..."));
  Settle();
  ASSERT_EQ(Renames().size(), 1u);
  EXPECT_THAT(Renames()[0].body, HasSubstr("\"name\":\"Bar\""));
  EXPECT_EQ(panel_->statusMsg(), "Device renamed to Bar");
  EXPECT_FALSE(panel_->savingDeviceName());
  EXPECT_TRUE(Shows("Save"));

  // The field holds at most 80 characters, so no longer name is sent.
  server_->Script("PATCH", kDevicePath, {Json(200, R"({"id":5,"name":"x"})")});
  Retype(std::string(85, 'n'));
  EXPECT_EQ(panel_->deviceNameText(), std::string(80, 'n'));
}

// A 400 shows the backend's own sentence about the name, while 409, 500 and a dropped connection
// each get a fixed text. The typed name stays in the field so the user can try again.
TEST_F(ConnectivityTest, AFailedRenameShowsTheFriendlyTextAndKeepsTheTypedName) {
  MakePaired();
  struct Case {
    fakes::Reply reply;
    std::string text;
  };
  const std::vector<Case> cases{
      {Json(400, R"({"name":["Name taken."]})"), "Name taken."},
      {Json(409, "{}"), "This device has been revoked in Quarn Ostrel. Pair it again to rename it."},
      {Json(500, "{}"), "Quarn is temporarily unavailable. Please try again in a moment."},
      {fakes::Reply{.drop = true}, "Couldn't reach Quarn. Check this device's internet connection and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server_->Script("PATCH", kDevicePath, {c.reply});
    // The same name can be typed in each round because a failed rename leaves the module at "Front
    // till", so "Kitchen" still counts as a change.
    Retype("Kitchen");
    Click("Save");
    Settle();
    EXPECT_EQ(panel_->statusMsg(), c.text);
    EXPECT_TRUE(panel_->statusErr());
    EXPECT_EQ(panel_->deviceNameText(), "Kitchen");
    EXPECT_EQ(module_->DeviceName(), "Front till");
  }
  // One log record for each failure: four cases, four records.
  EXPECT_EQ(log_.WithMessage("rename device").size(), cases.size());
}

// The message takes its name from the reply, "BAR 1", and the field keeps "bar 1" as typed.
TEST_F(ConnectivityTest, TheBackendsFormOfTheNameShowsWhileTheTypedTextStays) {
  MakePaired();
  server_->Script("PATCH", kDevicePath, {Json(200, R"({"id":5,"name":"BAR 1"})")});
  Retype("bar 1");
  Click("Save");
  Settle();
  EXPECT_EQ(panel_->statusMsg(), "Device renamed to BAR 1");
  EXPECT_EQ(panel_->deviceNameText(), "bar 1");
}

// The field follows the module's name until the user edits it. "Counter" replaces the untouched
// "Front till", but "Window" must not replace the typed "Patio".
TEST_F(ConnectivityTest, ARenameFromElsewhereReplacesOnlyAnUntouchedField) {
  MakePaired();
  module_->SetDeviceName(ctx_, "Counter");
  Frame();
  EXPECT_EQ(panel_->deviceNameText(), "Counter");

  Retype("Patio");
  module_->SetDeviceName(ctx_, "Window");
  // The second frame checks that the edit also survives once the panel has had a frame with the
  // new name.
  Frame();
  Frame();
  EXPECT_EQ(panel_->deviceNameText(), "Patio") << "an edit in progress stays";
}

}  // namespace
}  // namespace qb::settings
