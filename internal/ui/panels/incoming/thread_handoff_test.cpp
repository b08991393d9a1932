/*
 * Drives the incoming panel with a recording texture store and checks the view that offers an
 * order's chat link as text and as a QR code. The store keeps the image behind each texture ID, so
 * a test can take the IDs drawn in the last frame, look up the pixels and decode them back into a
 * link. It also notes freed textures, which shows that going back releases the code. The first
 * test enters from an order's detail; the second enters from the list, then uses a channel ID that
 * no code can hold.
 */
#include <ZXing/ReadBarcode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal/modules/print/render/image.h"
#include "internal/ui/panels/incoming/testing/panel_fixture.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using testing::Order;
using toolkit::DrawnItem;

// Keeps every image made a texture, and the textures freed.
class RecordingTextures final : public toolkit::TextureStore {
 public:
  Result<toolkit::Texture> Create(const print::Image& image) override {
    // The counter goes up before use, so the first image of a test becomes texture 1, the second
    // 2. The tests rely on this when they look for 1u.
    images.emplace(++last, image);
    return toolkit::Texture{.id = last, .width = image.Width(), .height = image.Height()};
  }
  std::map<std::uint64_t, print::Image> images;
  std::vector<std::uint64_t> destroyed;
  std::uint64_t last = 0;

 protected:
  // The image stays in the map after its texture is freed, so it can still be decoded.
  void Destroy(std::uint64_t id) override { destroyed.push_back(id); }
};

// The link a code holds, read as a phone's camera would, with a quiet zone.
std::string Decode(const print::Image& code) {
  // The code is taken as square: a 100-pixel width gives a side of 180.
  const int margin = 40, side = code.Width() + 2 * margin;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < code.Height(); ++y) {
    // With that width, pixel (0, 0) lands at 40 * 180 + 40 = 7240. One channel is enough for a
    // black and white code.
    for (int x = 0; x < code.Width(); ++x) grey[static_cast<std::size_t>(y + margin) * side + x + margin] = code.At(x, y).r;
  }
  const ZXing::Result read = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), side, side, ZXing::ImageFormat::Lum),
                                                ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  // An unreadable image gives an empty text, so the comparison with the expected link fails
  // instead of the test crashing.
  if (!read.isValid()) return "";
  const std::wstring text = read.text();
  // Each wide character becomes one byte, which holds for ASCII links.
  return std::string(text.begin(), text.end());
}

class ThreadHandoffTest : public testing::PairedPanelTest {
 protected:
  void SetUp() override {
    PairedPanelTest::SetUp();
    driver_->SetTextures(&textures_);
  }
  // The driver is inherited and outlives this class's members, so it must let go of the store
  // before textures_ is destroyed.
  void TearDown() override { driver_->SetTextures(nullptr); }

  // The link to the chat of store 42's order, on the fake backend's origin.
  std::string ChatLink(std::string_view channel) {
    return fmt::format("{}/42/chat/{}", world_.Server().BaseUrl(), channel);
  }
  // The frame's texts, wrapped lines joined again.
  std::string AllText() const { return fmt::format("{}", fmt::join(Texts(), " ")); }
  // The textures drawn in the last frame.
  std::vector<std::uint64_t> Drawn() const {
    std::vector<std::uint64_t> ids;
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kImage) ids.push_back(item.texture);
    }
    return ids;
  }
  RecordingTextures textures_;
};

TEST_F(ThreadHandoffTest, TheBarsReplyOpensTheCodeOfTheChatAndBackShowsTheOrderAgain) {
  Show();
  OpenDetail({.id = "a", .status = "accepted"}, R"("thread_ref":{"channel_id":"ch-a","unread_count":0})");
  Click("Reply on Phone");
  Frame();
  EXPECT_TRUE(Shows("Reply on your phone"));
  EXPECT_THAT(AllText(), HasSubstr("Scan to continue the conversation on ORD-a from your phone."));
  EXPECT_TRUE(Shows(ChatLink("ch-a")));
  ASSERT_THAT(Drawn(), ElementsAre(1u));
  EXPECT_EQ(Decode(textures_.images.at(1)), ChatLink("ch-a"));

  Click("← Back");
  Frame();
  Frame();
  EXPECT_TRUE(Shows("ORD-a")) << "the order it was opened from";
  EXPECT_THAT(textures_.destroyed, ElementsAre(1u)) << "the closed hand-off's code is freed";
}

TEST_F(ThreadHandoffTest, ABadgeOpensItOverTheListAndACodeThatCannotBeMadeLeavesItsPlaceholder) {
  Order first{.id = "b", .customer = "Ada", .unresolved = true, .unread = 2};
  Order second{.id = "c", .unresolved = true, .unread = 5};
  world_.SetPage(std::string(testing::kUnresolved), 1, {first, second}, 2);
  Show();
  // Index 0 is the first order's badge, hence the ch-b link below.
  ClickArea("Open chat", 0);
  Frame();
  EXPECT_TRUE(Shows(ChatLink("ch-b")));
  Click("← Back");
  Frame();
  Frame();
  EXPECT_TRUE(Shows("ORD-b") && Shows("ORD-c")) << "the list again";
  EXPECT_THAT(textures_.destroyed, ElementsAre(1u));

  // A thread ID too long for any code: the hand-off opens without one.
  const std::string longChannel(3000, 'x');
  // Lowercase text needs a QR code's byte mode, which ends at 2,953 bytes, so 3,000 letters cannot
  // fit. The empty reference makes the view say "this conversation" in place of an order name.
  OpenDetail({.id = "d"}, fmt::format(R"("reference":"","thread_ref":{{"channel_id":"{}","unread_count":0}})", longChannel));
  Click("Reply on Phone");
  Frame();
  EXPECT_THAT(AllText(), HasSubstr("Scan to continue this conversation on your phone."));
  EXPECT_TRUE(Shows("Couldn't generate the QR code"));
  EXPECT_TRUE(Drawn().empty());
  EXPECT_THAT(log_.WithMessage("thread handoff qr generation failed"), SizeIs(1));
  // A further frame with nothing changed would expose a retry on each frame as a second log entry.
  Frame();
  EXPECT_THAT(log_.WithMessage("thread handoff qr generation failed"), SizeIs(1)) << "once, not per frame";
}

}  // namespace
}  // namespace qb::incoming
