/*
 * Checks how scale settings are loaded and saved, and how the module moves from one driver to the
 * next. The module tests set keys in the fixture's configuration first, because making the module
 * configures it at once. They then change the settings through the module and look at the current
 * driver, the mode, the saved keys and the log.
 */
#include "internal/scale/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/defaults.h"
#include "internal/config/file_provider.h"
#include "internal/scale/mock_driver.h"
#include "internal/scale/testing/scale_fixture.h"

namespace qb::scale::testing {
namespace {

using ::testing::HasSubstr;

// Each case lays its keys over the defaults, and want names only the fields that should differ
// from a plain Config, so {} means that the keys changed nothing.
TEST(ScaleConfigTest, LoadTakesWhatIsSetAndUsableOverTheDefaults) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, config::Value>> keys;
    Config want;
  };
  // The protocol is trimmed and lower-cased, but the port keeps its leading space. The large baud
  // is 2^40, or 1,099,511,627,776, while a 32-bit int ends at 2,147,483,647, so the default stays.
  const std::vector<Case> cases = {
      {"defaults", {}, {}},
      {"every key",
       {{"scale.enabled", true},
        {"scale.protocol", std::string("  NCI_7800 ")},
        {"scale.port", std::string(" /dev/ttyS0")},
        {"scale.baud", std::int64_t{19200}},
        {"scale.tare_offset_grams", 2.5},
        {"scale.unit_override", std::string("KG")}},
       {.Enabled = true, .Protocol = "nci_7800", .Port = " /dev/ttyS0", .Baud = 19200, .TareOffsetG = 2.5,
        .UnitOverride = "kg"}},
      {"empty and non-positive values keep the defaults",
       {{"scale.protocol", std::string("")},
        {"scale.baud", std::int64_t{-1}},
        {"scale.tare_offset_grams", -3.0},
        {"scale.unit_override", std::string("")}},
       {}},
      {"a baud beyond any int", {{"scale.baud", std::int64_t{1} << 40}}, {}},
      {"an endless tare", {{"scale.tare_offset_grams", std::numeric_limits<double>::infinity()}}, {}},
      {"texts from the environment", {{"scale.enabled", std::string("true")}, {"scale.baud", std::string("4800")}},
       {.Enabled = true, .Baud = 4800}},
  };
  for (const Case& c : cases) {
    config::Store store;
    config::LoadDefaults(store);
    // insert_or_assign replaces a default already in the store; a plain insert would keep it and
    // the case would test nothing.
    for (const auto& [key, value] : c.keys) store.insert_or_assign(key, value);
    EXPECT_EQ(Load(*config::NewProvider(std::move(store), "")), c.want) << c.name;
  }
}

TEST_F(ScaleTest, SaveWritesTheSixKeysInOneRewrite) {
  const Config saved{.Enabled = true, .Protocol = "nci_7800", .Port = "/dev/ttyUSB0", .Baud = 4800,
                     .TareOffsetG = 12.5, .UnitOverride = "lb"};
  // Counted relative to the start, so that writes made by the set-up do not matter.
  const int before = cfg_->Writes();
  ASSERT_TRUE(Save(saved, *cfg_));
  EXPECT_EQ(cfg_->Writes(), before + 1);
  EXPECT_EQ(Reloaded(), saved);
}

// A driver that counts its closes.
class RecordingDriver final : public Driver {
 public:
  Status Close() override {
    ++closes;
    return Ok();
  }
  ReadResult Read(const Context&) override { return {.reading = {.Value = 7}, .error = std::nullopt}; }
  Error Stream(const Context& ctx, ReadingQueue&) override {
    // Blocks until the context ends, so that Err() holds a value when it is dereferenced.
    ctx.Wait();
    return *ctx.Err();
  }
  Status Tare() override { return Ok(); }
  Status Zero() override { return Ok(); }
  std::atomic<int> closes = 0;
};

TEST_F(ScaleTest, ReconfigureKeepsTheDriverWhenTheNewOneFailsAndClosesItWhenItSucceeds) {
  auto recording = std::make_shared<RecordingDriver>();
  auto registry = NewBuiltinRegistry(clock_);
  // The factory hands out the instance the test holds, so its closes can still be counted after
  // the module has let it go.
  registry->Register("recording", [recording](const Config&) -> Result<std::shared_ptr<Driver>> { return recording; });
  registry->Register("broken", [](const Config&) -> Result<std::shared_ptr<Driver>> { return Fail("cannot build"); });
  SetKeys({{"scale.protocol", std::string("recording")}});
  Module& module = *MakeModule(registry);
  EXPECT_EQ(module.Driver(), recording);
  EXPECT_EQ(module.Mode(), "unconfigured") << "neither the NCI 7800 nor the mock";
  EXPECT_TRUE(log_.Has("scale: driver configured"));

  // Starts from the active settings, so that only the protocol differs.
  Config broken = module.Config();
  broken.Protocol = "broken";
  Status failed = module.SaveAndReconfigure(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "cannot build");
  Status unknown = module.SaveAndReconfigure({.Protocol = "nope"});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().Is(ErrUnknownProtocol));
  EXPECT_EQ(unknown.error().Message(), "scale: unknown protocol: nope");
  EXPECT_EQ(module.Driver(), recording);
  EXPECT_EQ(module.Config().Protocol, "recording");
  // SaveAndReconfigure saves before it builds, so the file says "nope" while the module still runs
  // on "recording".
  EXPECT_EQ(Reloaded().Protocol, "nope") << "the keys stay saved";
  // Two failed builds have passed by now, and neither reached the swap that closes the old driver.
  EXPECT_EQ(recording->closes, 0);

  ASSERT_TRUE(module.SaveAndReconfigure({.Protocol = "mock"}));
  // Reconfigure closes the old driver before it returns, so no waiting is needed here.
  EXPECT_EQ(recording->closes, 1);
  EXPECT_EQ(module.Mode(), "mock");
}

TEST_F(ScaleTest, LeavingTheMockAndComingBackGivesAFreshMock) {
  Module& module = *MakeModule();
  EXPECT_EQ(module.Mode(), "mock");
  ASSERT_TRUE(module.SetManualWeight(2.5, "lb", true));
  EXPECT_EQ(module.Driver()->Read(Context::Background()).reading.Value, 2.5);

  UseThePty();
  ASSERT_TRUE(module.Reconfigure());
  EXPECT_EQ(module.Mode(), "real");
  // The swap to the real driver cleared the module's mock, so there is nothing left to set.
  EXPECT_TRUE(module.SetManualWeight(1, "kg", true).error().Is(ErrNotConfigured));

  ASSERT_TRUE(module.SaveAndReconfigure({.Protocol = "mock"}));
  auto mock = std::dynamic_pointer_cast<MockDriver>(module.Driver());
  ASSERT_TRUE(mock);
  // The 2.5 lb set earlier belonged to the first mock; the registry built a new one, which starts
  // at zero.
  EXPECT_EQ(mock->Snapshot().Value, 0);
  EXPECT_EQ(mock->Snapshot().Unit, "kg");
  EXPECT_EQ(mock->Snapshot().Status, "zero");
}

TEST_F(ScaleTest, AnUnknownProtocolAtStartLeavesTheModuleWithoutADriver) {
  SetKeys({{"scale.protocol", std::string("Weird")}});
  Module& module = *MakeModule();
  EXPECT_EQ(module.Driver(), nullptr);
  EXPECT_EQ(module.Mode(), "unconfigured");
  EXPECT_EQ(module.Config(), Config{}) << "nothing of the failed configuration is taken";
  auto warned = log_.WithMessage("scale: initial configure failed");
  ASSERT_EQ(warned.size(), 1u);
  // The key was "Weird"; the message shows it in lower case because loading normalizes the
  // protocol before the registry looks it up.
  EXPECT_THAT(warned[0], HasSubstr("scale: unknown protocol: weird"));
}

}  // namespace
}  // namespace qb::scale::testing
