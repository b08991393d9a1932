/*
 * Checks the station strip's tones, location texts and layout by drawing it with a headless
 * driver. Draw lays out one frame and returns the size taken, and Text then looks up an item in
 * the driver's record, so a test draws first and searches afterwards. The tone and location
 * functions are also called directly, and their results compared with what was drawn.
 */
#include "internal/ui/panels/payment/print_attention_strip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/toolkit/testing/headless.h"

namespace qb::payment_panel {
namespace {

// The name fills both the ID and the shown name, so it is copied; the other strings are used once
// and moved. The defaults make a local row without detail.
print::StationRow BoardRow(std::string name, std::string state, std::string detail = "", bool remote = false,
                      std::string host = "") {
  return {.StationID = name, .StationName = name, .Remote = remote, .HostName = std::move(host),
          .State = std::move(state), .Detail = std::move(detail)};
}

class StationStripTest : public ::testing::Test {
 protected:
  const toolkit::Theme& Theme() { return driver_->theme(); }
  // One frame of `layout` in a 400 dp column; the size it took.
  toolkit::Point Draw(const std::function<toolkit::Dimensions(toolkit::Context&)>& layout) {
    toolkit::Point size;
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      // Loose constraints set no minimum, so the size returned is what the layout took by itself
      // and not the size it was offered.
      ctx.constraints = toolkit::Constraints::Loose({ctx.Dp(400), ctx.constraints.max.y});
      size = layout(ctx).size;
    });
    // EXPECT and not ASSERT, because a fatal assertion returns nothing and can't be used in a
    // function that returns a value.
    EXPECT_TRUE(drawn) << drawn.error().Message();
    return size;
  }
  // Finds the first text item whose whole string equals `text`, or null when there is none. The
  // pointer leads into the driver's record, so use it before drawing again.
  const toolkit::DrawnItem* Text(std::string_view text) const {
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) return &item;
    }
    return nullptr;
  }

  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {800, 600}});
};

TEST_F(StationStripTest, TheToneFollowsTheStateAndARerouteWaitsOnlyWhileItsDetailSaysSo) {
  using Tone = components::ToneColors (*)(const toolkit::Theme&);
  // The expected tone is held as a function, not as colours, since the colours depend on the theme
  // it is called with.
  struct Case {
    print::StationRow row;
    Tone tone;
  };
  // The rerouted cases pin the prefix rule: "Waiting" at the start warns, while another detail, no
  // detail or a lower-case "waiting" counts as success. Queued, sent, confirmed and printing reach
  // the fallback.
  const std::vector<Case> cases = {
      {BoardRow("Grill", "failed", "no paper"), &components::DangerColors},
      {BoardRow("Grill", "printed"), &components::SuccessColors},
      {BoardRow("Grill", "retrying"), &components::WarningColors},
      {BoardRow("Grill", "rerouted", "Waiting for you to print it here"), &components::WarningColors},
      {BoardRow("Grill", "rerouted", "Printing a duplicate here"), &components::SuccessColors},
      {BoardRow("Grill", "rerouted"), &components::SuccessColors},
      {BoardRow("Grill", "rerouted", "waiting, in lower case"), &components::SuccessColors},
      {BoardRow("Grill", "queued"), &components::InfoColors},
      {BoardRow("Grill", "sent"), &components::InfoColors},
      {BoardRow("Grill", "confirmed"), &components::InfoColors},
      {BoardRow("Grill", "printing"), &components::InfoColors},
  };
  for (const Case& c : cases) {
    // State and detail together name the failing case, as several cases share the state
    // "rerouted".
    SCOPED_TRACE(c.row.State + " " + c.row.Detail);
    const components::ToneColors got = stationRowColor(Theme(), c.row);
    const components::ToneColors want = c.tone(Theme());
    EXPECT_EQ(got.Solid, want.Solid);
    EXPECT_EQ(got.Foreground, want.Foreground);
  }
}

// Each row draws its state's label in its tone's text colour, beside a dot
// of the tone's solid colour; a state of its own shows as it is.
TEST_F(StationStripTest, TheLabelNamesTheStateInTheTonesColour) {
  struct Case {
    std::string state;
    std::string label;
  };
  // A label can differ from its state's name: "printed" reads "Submitted to printer" and
  // "retrying" reads "Printer problem".
  const std::vector<Case> cases = {
      {"sent", "Sent"},         {"failed", "Failed"},       {"queued", "Queued"},
      {"printed", "Submitted to printer"}, {"rerouted", "Rerouted"}, {"retrying", "Printer problem"},
      {"confirmed", "Confirmed"}, {"printing", "printing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const print::StationRow row = BoardRow("Grill", c.state);
    Draw([&](toolkit::Context& ctx) { return layoutStationRow(ctx, Theme(), row); });
    const toolkit::DrawnItem* label = Text(c.label);
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(label, nullptr);
    const components::ToneColors tone = stationRowColor(Theme(), row);
    EXPECT_EQ(label->color, tone.Foreground);
    const toolkit::DrawnItem* name = Text("Grill");
    ASSERT_NE(name, nullptr);
    EXPECT_GT(label->rect.x0, name->rect.x1) << "the label at the right";
    bool dot = false;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // The dot is recognised by colour and place: an item that isn't text, in the solid tone,
      // ending no further right than the name begins.
      dot = dot || (item.kind != toolkit::DrawnItem::Kind::kText && item.color == tone.Solid &&
                    item.rect.x1 <= name->rect.x0);
    }
    EXPECT_TRUE(dot) << "the dot before the name";
  }
}

TEST_F(StationStripTest, TheLocationSaysWhereTheTicketPrints) {
  struct Case {
    print::StationRow row;
    std::string location;
  };
  // The last case gives a local row a host name and still expects "This till", which pins that
  // Remote decides before HostName.
  const std::vector<Case> cases = {
      {BoardRow("Grill", "queued"), "This till"},
      {BoardRow("Grill", "failed", "no paper"), "This till · no paper"},
      {BoardRow("Bar", "sent", "", true, "Back till"), "Back till"},
      {BoardRow("Bar", "sent", "", true), "Another till"},
      {BoardRow("Bar", "rerouted", "Waiting for you to print it here", true), "Another till · Waiting for you to print it here"},
      {BoardRow("Bar", "confirmed", "Printed there", true, "Back till"), "Back till · Printed there"},
      {BoardRow("Grill", "queued", "", false, "Back till"), "This till"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(stationRowLocation(c.row), c.location);
    // The string is checked again as drawn, so a row that built the right location but left it out
    // would fail.
    Draw([&](toolkit::Context& ctx) { return layoutStationRow(ctx, Theme(), c.row); });
    EXPECT_NE(Text(c.location), nullptr) << "drawn under the name";
  }
}

TEST_F(StationStripTest, ALongLocationTakesAtMostTwoLines) {
  // Forty letters without a space make a word too wide to share a line with another in the 400 dp
  // column.
  const std::string words(40, 'w');
  const print::StationRow two = BoardRow("Grill", "failed", words + " " + words);
  // Five such words need more than two lines, so the row can only match the height of the two-word
  // one if the rest is cut.
  const print::StationRow many = BoardRow("Grill", "failed", words + " " + words + " " + words + " " + words + " " + words);
  const toolkit::Point twoLines = Draw([&](toolkit::Context& ctx) { return layoutStationRow(ctx, Theme(), two); });
  const toolkit::Point manyLines = Draw([&](toolkit::Context& ctx) { return layoutStationRow(ctx, Theme(), many); });
  // The baseline, whose location is just "This till". It shows that the two-word detail really
  // wrapped; otherwise equal heights would prove nothing about the cut.
  const print::StationRow one = BoardRow("Grill", "failed");
  const toolkit::Point oneLine = Draw([&](toolkit::Context& ctx) { return layoutStationRow(ctx, Theme(), one); });
  ASSERT_GT(twoLines.y, oneLine.y) << "the detail wraps";
  EXPECT_EQ(manyLines.y, twoLines.y);
}

TEST_F(StationStripTest, TheStripCaptionsItsRowsInListOrderAndAnEmptyListTakesNoSpace) {
  EXPECT_EQ(Draw([&](toolkit::Context& ctx) { return layoutStationStrip(ctx, Theme(), {}); }), (toolkit::Point{}));
  // Zero size alone would not show that nothing was drawn, so the record is checked as well.
  EXPECT_TRUE(driver_->Record().items.empty());

  // The names are in neither alphabetical nor reverse order, so a strip that sorted its rows would
  // fail.
  const std::vector<print::StationRow> rows = {BoardRow("Pass", "queued"), BoardRow("Bar", "sent", "", true, "Back till"),
                                               BoardRow("Grill", "printed")};
  Draw([&](toolkit::Context& ctx) { return layoutStationStrip(ctx, Theme(), rows); });
  const toolkit::DrawnItem* caption = Text("STATION TICKETS");
  ASSERT_NE(caption, nullptr);
  // Starts at the caption's bottom edge and moves to each name's bottom in turn, so every name has
  // to begin strictly below the one before it.
  int above = caption->rect.y1;
  for (const char* name : {"Pass", "Bar", "Grill"}) {
    const toolkit::DrawnItem* drawn = Text(name);
    ASSERT_NE(drawn, nullptr) << name;
    EXPECT_GT(drawn->rect.y0, above) << name << " below the one before";
    above = drawn->rect.y1;
  }
}

}  // namespace
}  // namespace qb::payment_panel
