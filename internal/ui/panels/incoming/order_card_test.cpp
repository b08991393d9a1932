/*
 * Checks the card in two ways: the text and highlight functions directly through tables of cases,
 * and the drawn card through a recording frame. OrderCardDrawing builds an entry, draws it at the
 * fixed time kNow and then searches the recorded items for fills and texts. It runs once per
 * palette, with the test parameter choosing dark or light. Several checks rely on draw order: the
 * background comes first, then the strip if there is one, then the badge pills, each before its
 * text.
 */
#include "internal/ui/panels/incoming/order_card.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/timetext/timetext.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"
#include "internal/ui/components/time_format.h"

namespace qb::incoming {
namespace {

using namespace std::chrono_literals;
using incoming_orders::IncomingOrderEntry;
using toolkit::DrawnItem;

// Noon UTC on 10 March 2026. The cases state an age and subtract it from this, so no result
// depends on the real clock.
constexpr auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + 12h;

std::string RFC3339(clock::SystemTime t) { return timetext::FormatRFC3339(t); }

// Sets no capabilities, customer or placing time, so each test turns on just what it is about.
IncomingOrderEntry Entry(std::string_view channel = "chat", std::string_view status = "accepted") {
  IncomingOrderEntry e;
  e.ID = "e1";
  e.Reference = "ORD-1";
  e.Channel = channel;
  e.Status = status;
  e.Total = incoming_orders::FlexString("1250.5");
  e.Currency = "NGN";
  return e;
}

TEST(OrderCardTexts, TheSubtitleJoinsThePartsThatArePresent) {
  const std::string placed = "2026-03-10T09:30:00Z";
  const std::string shown = components::FormatTimestamp(placed);
  // If the formatter handed the time back unchanged, the subtitle would leave it out and the two
  // cases with a placing time could not hold. Stopping here points at the formatter and not at the
  // joining.
  ASSERT_NE(shown, placed);
  // The expected time is taken from the formatter above and not written out, which keeps the table
  // free of any time zone.
  const struct {
    const char* name;
    std::string customer, since, created, want;
  } cases[] = {
      {"nothing", "", "", "", "—"},
      {"an unreadable time", "", "", "yesterday", "—"},
      {"customer alone", "Ada", "", "", "Ada"},
      {"all three", "Ada", "5 min ago", placed, "Ada  ·  5 min ago  ·  " + shown},
      {"no customer", "", "5 min ago", placed, "5 min ago  ·  " + shown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncomingOrderEntry e = Entry();
    e.CustomerName = c.customer;
    e.TimeSincePlaced = c.since;
    e.CreatedAt = c.created;
    EXPECT_EQ(orderCardSubtitle(e), c.want);
  }
}

TEST(OrderCardTexts, TheItemCount) {
  EXPECT_EQ(itemCountText(0), "");
  EXPECT_EQ(itemCountText(1), "1 item");
  EXPECT_EQ(itemCountText(12), "12 items");
}

TEST(OrderCardTexts, TheHintAndTheHighlightFollowWhatTheOrderWaitsFor) {
  // The first row sets all three capabilities, to prove that the status outranks them. The 11 h 59
  // min and 12 h rows hold the boundary: the limit itself is already too old. "to accept, old"
  // shows a hint that survives at 20 hours although the highlight is off.
  const struct {
    const char* name;
    std::string status;
    bool unresolved, accept, acknowledge;
    std::optional<std::chrono::minutes> age;  // none: no placing time
    std::string hint;
    bool highlight;
  } cases[] = {
      {"stock conflict first", "needs_attention", true, true, true, 1min, "Stock conflict", true},
      {"awaiting the customer", "pending_modification", false, true, false, 1min, "Awaiting customer", false},
      {"to accept", "pending_acceptance", true, true, false, 1min, "Needs accepting", true},
      {"to accept, old", "pending_acceptance", false, true, false, 20h, "Needs accepting", false},
      {"to acknowledge", "accepted", false, false, true, 11h + 59min, "Needs acknowledging", true},
      {"to acknowledge at 12 hours", "accepted", false, false, true, 12h, "", false},
      {"to acknowledge, 13 hours", "accepted", false, false, true, 13h, "", false},
      {"to acknowledge, no time", "accepted", false, false, true, std::nullopt, "Needs acknowledging", true},
      {"nothing to do", "rejected", false, false, false, 1min, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncomingOrderEntry e = Entry("chat", c.status);
    e.Capabilities.IsUnresolved = c.unresolved;
    e.Capabilities.CanAccept = c.accept;
    e.Capabilities.CanAcknowledge = c.acknowledge;
    // Without an age CreatedAt stays as Entry() left it, which is the case of an order with no
    // placing time.
    if (c.age) e.CreatedAt = RFC3339(kNow - *c.age);
    EXPECT_EQ(orderCardHint(e, kNow), c.hint);
    EXPECT_EQ(needsActionHighlight(e, kNow), c.highlight);
  }
  // An order whose age cannot be told keeps asking for acknowledgement instead of dropping out of
  // sight.
  IncomingOrderEntry unparsable = Entry();
  unparsable.Capabilities.CanAcknowledge = true;
  unparsable.CreatedAt = "10 March";
  EXPECT_EQ(orderCardHint(unparsable, kNow), "Needs acknowledging") << "an unreadable time counts as recent";
}

class OrderCardDrawing : public ::testing::TestWithParam<bool> {
 protected:
  void Draw(const IncomingOrderEntry& entry) {
    // Must come before the frame, because layoutOrderCard takes the time from the context and not
    // from an argument.
    frame_.Driver().Wall().Set(kNow);
    const OrderCardTexts texts = orderCardTexts(entry);
    frame_.Frame([&](toolkit::Context& ctx) { return layoutOrderCard(ctx, frame_.theme(), entry, texts, card_, badge_); },
                 toolkit::Point{frame_.Dp(760), frame_.Dp(200)});
  }
  // Keeps the draw order, which lets the tests take index 0 as the background and index 1 as the
  // strip, or as the first badge when there is no strip.
  std::vector<DrawnItem> Rounded() const { return frame_.Of(DrawnItem::Kind::kRoundedFill); }
  // The fill drawn right before the text: a badge's pill.
  std::optional<toolkit::Color> PillOf(std::string_view text) const {
    const auto& items = frame_.Items();
    for (std::size_t i = 1; i < items.size(); ++i) {
      if (items[i].kind == DrawnItem::Kind::kText && items[i].text == text) {
        // Searches backwards for the nearest fill. For a text at index 3 it looks at 2, 1 and 0;
        // testing before decrementing stops the unsigned index at 0 without wrapping.
        for (std::size_t j = i; j-- > 0;) {
          if (items[j].kind == DrawnItem::Kind::kRoundedFill) return items[j].color;
        }
      }
    }
    // An empty result equals no colour, so a badge that was not drawn fails the comparison instead
    // of passing unnoticed.
    return std::nullopt;
  }
  std::optional<DrawnItem> Text(std::string_view text) const {
    for (const DrawnItem& item : frame_.Of(DrawnItem::Kind::kText)) {
      if (item.text == text) return item;
    }
    return std::nullopt;
  }

  // The parameter is the dark flag, so each TEST_P body sees both palettes.
  components::testing::KitFrame frame_{1, GetParam(), {800, 300}};
  toolkit::Clickable card_, badge_;
};

TEST_P(OrderCardDrawing, AccentTintAndStripInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  const struct {
    const char* name;
    bool unresolved, acknowledge;
    std::chrono::hours age;
    std::optional<toolkit::Color> accent;  // none: no highlight
  } cases[] = {
      {"unresolved", true, false, 1h, components::StatusWarning},
      {"to acknowledge", false, true, 1h, components::AccentIndigo},
      {"acknowledgeable 13 hours ago", false, true, 13h, std::nullopt},
  };
  // Entry() has status "accepted" in all three cases, so accent and strip come from the
  // capabilities and the age, not from the status.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncomingOrderEntry e = Entry();
    e.Capabilities.IsUnresolved = c.unresolved;
    e.Capabilities.CanAcknowledge = c.acknowledge;
    e.CreatedAt = RFC3339(kNow - c.age);
    Draw(e);
    const std::vector<DrawnItem> rounded = Rounded();
    // Both rounded[0] and rounded[1] are read below, so this has to stop the test and not just
    // record a failure.
    ASSERT_GE(rounded.size(), 2u);
    const DrawnItem& background = rounded[0];
    EXPECT_EQ(background.radius, 12);
    if (!c.accent) {
      EXPECT_EQ(background.color, p.SurfaceElevated);
      // The second fill is then a badge's pill, whose rectangle is smaller than the card's.
      EXPECT_NE(rounded[1].rect, background.rect) << "no strip";
      continue;
    }
    toolkit::Color tint = *c.accent;
    // What an opaque accent comes to in the light palette: 255 * 26 / 255.
    tint.a = 26;
    EXPECT_EQ(background.color, dark ? p.SurfaceElevated : tint);
    const DrawnItem& strip = rounded[1];
    EXPECT_EQ(strip.rect, background.rect) << "the card's outline, cut to the strip";
    EXPECT_EQ(strip.color, *c.accent);
    // The strip's rectangle is the whole card, so its visible width of 4 dp shows in the clip and
    // not in the rectangle.
    EXPECT_EQ(strip.clip.x0, background.rect.x0);
    EXPECT_EQ(strip.clip.x1 - strip.clip.x0, frame_.Dp(4));
    EXPECT_EQ(strip.clip.y1 - strip.clip.y0, background.rect.y1 - background.rect.y0);
    // The unresolved case looks for "Needs accepting" to prove it absent: the highlight follows
    // IsUnresolved while the hint follows CanAccept, and here just the first is set.
    auto hint = Text(c.unresolved ? "Needs accepting" : "Needs acknowledging");
    if (c.unresolved) {
      EXPECT_FALSE(hint) << "unresolved without CanAccept has no hint";
    } else {
      ASSERT_TRUE(hint);
      EXPECT_EQ(hint->color, *c.accent);
    }
  }
}

TEST_P(OrderCardDrawing, BadgeTextsAndColours) {
  const toolkit::Color grey = toolkit::Rgb(0x6B7280);
  // "custom" and "assisted" share one label, and the last row, a channel without a label, shows
  // its raw value on grey.
  const struct {
    const char* channel;
    const char* text;
    toolkit::Color color;
  } channels[] = {
      {"chat", "Chat", toolkit::Rgb(0x8B5CF6)},
      {"chowdeck", "Chowdeck", toolkit::Rgb(0xF97316)},
      {"quarn_menu", "Quarn Menu", toolkit::Rgb(0x3B82F6)},
      {"marketplace", "Marketplace", toolkit::Rgb(0x10B981)},
      {"custom", "Assisted", grey},
      {"assisted", "Assisted", grey},
      {"whatsapp_beta", "whatsapp_beta", grey},
  };
  for (const auto& c : channels) {
    SCOPED_TRACE(c.channel);
    Draw(Entry(c.channel, "accepted"));
    EXPECT_EQ(PillOf(c.text), c.color);
  }
  // "needs_attention" and "pending_modification" have labels but no colour of their own. A missing
  // colour therefore does not mean a missing label.
  const struct {
    const char* status;
    const char* text;
    toolkit::Color color;
  } statuses[] = {
      {"pending_acceptance", "Pending", toolkit::Rgb(0xF59E0B)},
      {"accepted", "Accepted", toolkit::Rgb(0x10B981)},
      {"modified", "Modified", toolkit::Rgb(0x10B981)},
      {"rejected", "Rejected", toolkit::Rgb(0xEF4444)},
      {"acknowledged", "Acknowledged", toolkit::Rgb(0x6366F1)},
      {"expired", "Expired", grey},
      {"needs_attention", "Needs Attention", grey},
      {"pending_modification", "Awaiting Customer", grey},
      {"on_hold", "on_hold", grey},
  };
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.status);
    Draw(Entry("chat", c.status));
    EXPECT_EQ(PillOf(c.text), c.color);
  }
}

TEST_P(OrderCardDrawing, TheColumnsShowTheOrder) {
  IncomingOrderEntry e = Entry();
  e.ItemCount = 3;
  // 120 is above what the badge spells out, so the text expected is "99+".
  e.Thread = incoming_orders::ThreadRef{.ChannelID = "ch-1", .UnreadCount = 120};
  Draw(e);
  for (const char* text : {"ORD-1", "₦1,250.5", "3 items", "99+"}) EXPECT_TRUE(Text(text)) << text;
  EXPECT_EQ(Text("ORD-1")->font.weight, toolkit::Weight::kBold);

  // The thread stays and just its count drops to 0, which shows that the badge hangs on unread
  // messages and not on having a chat.
  e.Thread->UnreadCount = 0;
  e.ItemCount = 0;
  Draw(e);
  EXPECT_FALSE(Text("99+"));
  EXPECT_FALSE(Text("0 items"));
  // The exact count also catches a stray empty label or hint. The subtitle is among the five
  // although there is no customer, because "—" is drawn in its place.
  EXPECT_EQ(frame_.Of(DrawnItem::Kind::kText).size(), 5u) << "reference, two badges, subtitle, amount";
}

INSTANTIATE_TEST_SUITE_P(Palettes, OrderCardDrawing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::incoming
