#include "internal/ui/panels/settings/checkout_settings_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ui/panels/settings/testing/settings_fixture.h"

namespace qb::settings {
namespace {

using testing::SettingsTest;

class CheckoutSettingsTest : public SettingsTest {
 protected:
  CheckoutSettingsPanel& MakeCheckout(bool withConfig = true) {
    auto loaded = config::Load(logging::Discard());
    EXPECT_TRUE(loaded) << loaded.error().Message();
    cfg_ = std::make_shared<testing::RecordingConfig>(*loaded);
    checkout_ = std::make_unique<CheckoutSettingsPanel>(
        CheckoutSettingsParts{.cfg = withConfig ? cfg_ : nullptr, .logger = log_.Logger(), .writes = &writes_});
    DrawCheckout();
    return *checkout_;
  }
  void DrawCheckout() {
    auto drawn = host_->Frame([&](toolkit::Context& ctx) { checkout_->Layout(ctx, host_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The screen's one control, the smallest area that takes input (the list
  // scrolls over a larger one); the frame after the click writes.
  void ClickSwitch() {
    const auto& areas = host_->Record().areas;
    auto size = [](const toolkit::RecordedArea& a) { return a.rect.Size().x * a.rect.Size().y; };
    auto found = areas.end();
    for (auto it = areas.begin(); it != areas.end(); ++it) {
      if (it->owner != nullptr && (found == areas.end() || size(*it) < size(*found))) found = it;
    }
    ASSERT_NE(found, areas.end());
    host_->Click({(found->rect.x0 + found->rect.x1) / 2, (found->rect.y0 + found->rect.y1) / 2});
    DrawCheckout();
    DrawCheckout();
  }

  std::unique_ptr<CheckoutSettingsPanel> checkout_;
};

// A file without the key loads on; off is written off the frame, for the
// register to read on its next frame.
TEST_F(CheckoutSettingsTest, TheSwitchLoadsOnAndWritesOff) {
  CheckoutSettingsPanel& panel = MakeCheckout();
  EXPECT_EQ(panel.ID(), "checkout_settings");
  EXPECT_EQ(panel.Title(), "Checkout Settings");
  EXPECT_EQ(panel.Icon(), "");
  EXPECT_TRUE(panel.serviceTypeEnabled());
  EXPECT_TRUE(Shows("Checkout Settings"));
  EXPECT_TRUE(Shows("Service type picker"));

  ClickSwitch();
  EXPECT_FALSE(panel.serviceTypeEnabled());
  EXPECT_TRUE(cfg_->GetBool("checkout.service_type_enabled")) << "the write waits for the serial runner";
  RunTasks();
  EXPECT_FALSE(cfg_->GetBool("checkout.service_type_enabled"));
  ASSERT_EQ(cfg_->Sets().size(), 1u);
  EXPECT_THAT(ConfigText(), ::testing::HasSubstr("service_type_enabled = false"));
}

// Without a configuration the switch shows off and nothing is written.
TEST_F(CheckoutSettingsTest, WithoutAConfigurationTheSwitchShowsOffAndWritesNothing) {
  CheckoutSettingsPanel& panel = MakeCheckout(false);
  EXPECT_FALSE(panel.serviceTypeEnabled());
  ClickSwitch();
  EXPECT_TRUE(panel.serviceTypeEnabled());
  EXPECT_EQ(writes_.Held(), 0u);
  EXPECT_TRUE(cfg_->Sets().empty());
}

// A failed write is logged at warning level; the switch keeps its position.
TEST_F(CheckoutSettingsTest, AFailedWriteIsLoggedAndTheSwitchStays) {
  CheckoutSettingsPanel& panel = MakeCheckout();
  WithoutFolder([&] {
    ClickSwitch();
    RunTasks();
  });
  EXPECT_FALSE(panel.serviceTypeEnabled());
  const auto records = log_.WithMessage("persist service_type_enabled failed");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0], ::testing::HasSubstr(R"("level":"WARN")"));
  EXPECT_THAT(records[0], ::testing::HasSubstr(R"("error":)"));
}

}  // namespace
}  // namespace qb::settings
