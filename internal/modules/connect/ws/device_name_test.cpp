/*
 * Tests the till's device name, from the check on its text to the wording of a failed rename.
 * Fixture tests use a paired client, a scripted backend, the settings table and a bus that records
 * announcements, so one change can be followed through request, memory, database and event. The
 * free functions for validating, decoding and wording errors are tested on plain values, without
 * pairing or a database.
 */
#include "internal/modules/connect/ws/device_name.h"

#include <gtest/gtest.h>

#include <mutex>

#include "internal/events/bus.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/topics.h"

namespace qb::connect::testing {
namespace {

// Keeps the names announced on the bus.
class NameBus final : public events::Bus {
 public:
  // Events of other types are dropped but still answered with Ok, so the code under test never
  // meets a failing bus here.
  Status Publish(const Context&, events::Event event) override {
    std::lock_guard lock(mu_);
    if (event.Type == kDeviceNameChanged.Key()) names_.push_back(*event.As<std::string>());
    return Ok();
  }
  Status Start() override { return Ok(); }
  void Stop() override {}
  events::UnsubscribeFunc Subscribe(std::string, events::Handler) override { return [] {}; }
  std::vector<std::string> Names() const {
    std::lock_guard lock(mu_);
    return names_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> names_;
};

// Repeats whole pieces, not bytes: 80 times "é" is 80 code points but 160 bytes in UTF-8, which is
// what tells the two ways of counting apart.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class DeviceNameTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    name_ = NewName();
  }

  // A second object on the same database and bus stands for a restarted program. Only the stored
  // row can carry the name over, and the bus goes on counting announcements across both objects.
  std::unique_ptr<DeviceName> NewName() { return std::make_unique<DeviceName>(db_, bus_, client_, log_.Logger()); }

  // Reads the row past the object under test. A failed read gives nullopt, so a missing row is
  // told apart from a stored empty string.
  std::optional<std::string> Stored() {
    std::string value;
    auto read = db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = 'device_name'").Scan(value);
    if (!read) return std::nullopt;
    return value;
  }

  std::shared_ptr<NameBus> bus_ = std::make_shared<NameBus>();
  std::unique_ptr<DeviceName> name_;
};

TEST(ValidateDeviceNameTest, CountsCodePointsAfterTrimming) {
  const std::string eighty = Repeat("é", 80);
  // With its padding the text has 84 code points and still passes, because the four blanks are
  // trimmed before the count.
  EXPECT_EQ(ValidateDeviceName(" \t" + eighty + "\n ").value(), eighty);
  auto too_long = ValidateDeviceName(eighty + "a");
  ASSERT_FALSE(too_long);
  EXPECT_TRUE(Is(too_long.error(), ErrDeviceNameTooLong));
  EXPECT_EQ(too_long.error().Message(), "device name is longer than 80 characters");
  // U+3000 is the ideographic space, so trimming has to cover white space beyond ASCII.
  auto blank = ValidateDeviceName(" \u3000 ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().Message(), "device name is blank");
}

TEST_F(DeviceNameTest, RenameAdoptsPersistsAnnouncesAndSurvivesARestart) {
  EXPECT_TRUE(Is(name_->Rename(ctx_, "   ").error(), ErrDeviceNameBlank));
  EXPECT_TRUE(server_->Requests().empty()) << "a blank name is never sent";

  // The reply holds an empty name, so the name adopted below can only come from the trimmed text
  // that was sent.
  server_->Script("PATCH", "/v1/api/brenk/device/", {Json(200, R"({"id":"d-1","name":""})")});
  ASSERT_TRUE(name_->Rename(ctx_, "  Front till "));
  EXPECT_EQ(RequestsTo("/v1/api/brenk/device/").at(0).body, R"({"name":"Front till"})");
  EXPECT_EQ(name_->Current(), "Front till");
  EXPECT_EQ(Stored(), "Front till");
  EXPECT_EQ(bus_->Names(), std::vector<std::string>{"Front till"});

  auto restarted = NewName();
  // Construction does not read the database; the name appears once Hydrate has run.
  EXPECT_EQ(restarted->Current(), "");
  restarted->Hydrate(ctx_);
  EXPECT_EQ(restarted->Current(), "Front till");
  EXPECT_EQ(bus_->Names().size(), 1u) << "loading announces nothing";

  server_->Script("PATCH", "/v1/api/brenk/device/", {Json(409, "{}")});
  EXPECT_FALSE(name_->Rename(ctx_, "Other"));
  EXPECT_EQ(name_->Current(), "Front till") << "a refused rename changes nothing here";
}

TEST_F(DeviceNameTest, SetIgnoresTheSameNameBlankAndInvalidNames) {
  name_->Set(ctx_, "Bar");
  // Trimmed, this equals the current name, so no second announcement follows.
  name_->Set(ctx_, "  Bar  ");
  name_->Set(ctx_, " ");
  name_->Set(ctx_, Repeat("x", 81));
  EXPECT_EQ(name_->Current(), "Bar");
  EXPECT_EQ(bus_->Names(), std::vector<std::string>{"Bar"});
  EXPECT_TRUE(log_.Has("ignored invalid device name"));

  name_->Clear(ctx_);
  EXPECT_EQ(name_->Current(), "");
  // Nullopt, not an empty string: clearing does not just store an empty name.
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_EQ(bus_->Names().size(), 1u) << "clearing announces nothing";
}

TEST_F(DeviceNameTest, EnsureAsksOnlyWhileNoNameIsKnown) {
  // The replies are used in order. The first Ensure meets the 500 and leaves the name unknown, the
  // second gets "Kitchen", and the third finds a name and sends nothing, which makes two requests.
  server_->Script("GET", "/v1/api/brenk/device/", {Json(500, "{}"), Json(200, R"({"id":7,"name":"Kitchen"})")});
  name_->Ensure(ctx_);
  EXPECT_TRUE(log_.Has("device name not fetched; heartbeat will bring it"));
  name_->Ensure(ctx_);
  EXPECT_EQ(name_->Current(), "Kitchen");
  name_->Ensure(ctx_);
  EXPECT_EQ(RequestsTo("/v1/api/brenk/device/").size(), 2u);
}

TEST(DecodeDeviceInfoTest, ReadsTheAcknowledgedDevice) {
  EXPECT_FALSE(DecodeDeviceInfo(" null "));
  EXPECT_FALSE(DecodeDeviceInfo(""));
  EXPECT_FALSE(DecodeDeviceInfo(R"({"name": 5})"));
  // An object as ID reads as empty and leaves the name usable, while a name of the wrong type, as
  // above, fails the whole record. A numeric ID becomes its text, 12 giving "12".
  auto object_id = DecodeDeviceInfo(R"({"id": {"x": 1}, "name": "Bar"})");
  ASSERT_TRUE(object_id);
  EXPECT_EQ(object_id->ID, "");
  EXPECT_EQ(object_id->Name, "Bar");
  EXPECT_EQ(DecodeDeviceInfo(R"({"id": 12, "name": "Bar"})")->ID, "12");
}

TEST_F(DeviceNameTest, FriendlyRenameErrors) {
  struct Case {
    fakes::Reply reply;
    std::string text;
  };
  // For a 400 the backend's own words win, the first one when a field lists several, and an empty
  // body falls back to a fixed text. The 404 puts a prefix before the message, and the dropped
  // reply stands for a backend that cannot be reached.
  const std::vector<Case> cases{
      {Json(400, R"({"name":["Name taken.","Other"]})"), "Name taken."},
      {Json(400, ""), "That name wasn't accepted. Use 1–80 characters."},
      {Json(400, R"({"message":"Bad name"})"), "Bad name"},
      {Json(409, "{}"), "This device has been revoked in Quarn Ostrel. Pair it again to rename it."},
      {Json(404, R"({"message":"Gone"})"), "Rename failed: Gone"},
      {Json(503, "{}"), "Quarn is temporarily unavailable. Please try again in a moment."},
      {fakes::Reply{.drop = true}, "Couldn't reach Quarn. Check this device's internet connection and try again."},
  };
  for (const Case& c : cases) {
    server_->Script("PATCH", "/v1/api/brenk/device/", {c.reply});
    auto renamed = name_->Rename(ctx_, "Bar");
    ASSERT_FALSE(renamed) << c.text;
    EXPECT_EQ(FriendlyRenameError(renamed.error()), c.text);
  }
  EXPECT_EQ(FriendlyRenameError(std::nullopt), "");
  // The sentinel is found through the wrapping, so code on the way up may add context without
  // changing what the user reads.
  EXPECT_EQ(FriendlyRenameError(Wrap(ErrDeviceNameTooLong, "rename")), "Device name must be 80 characters or fewer.");
  EXPECT_EQ(FriendlyRenameError(ErrDeviceNameBlank), "Device name can't be blank.");
}

}  // namespace
}  // namespace qb::connect::testing
