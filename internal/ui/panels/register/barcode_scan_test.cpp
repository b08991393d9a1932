#include <gtest/gtest.h>

#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr const char* kShelf = R"([
  {"id":"p1","name":"Cola","price":"2.50","barcode":"4006381333931","available_stock":"50"},
  {"id":"p2","name":"Coffee","price":"4","barcode":"9780201379624","available_stock":"50"},
  {"id":"p3","name":"Cocoa","price":"6","barcode":"222","available_stock":"50"}])";
// Codes only the backend's inventory knows.
constexpr const char* kRemote = R"({"id":"r1","name":"Remote","barcode":"5901234123457","available_stock":"50"},
                                   {"id":"r2","name":"Radio","barcode":"4012345678901","available_stock":"50"})";

// At a small window at one pixel per dp and a large one at two.
class BarcodeScanTest : public testing::RegisterTest,
                        public ::testing::WithParamInterface<testing::RegisterWindow> {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    ServeCatalogue(kShelf);
    ServeInventory(kRemote);
    Open(GetParam());
  }
  // A scanner's code and Enter, taken by the next frame.
  void Scan(const std::string& code) {
    driver_->Text(code);
    driver_->Key(toolkit::Key::kEnter);
    Frame();
  }
};

TEST_P(BarcodeScanTest, AHitIsQueuedAndTheNextCodeStartsOnAnEmptyField) {
  Scan("4006381333931");
  EXPECT_EQ(testing::Probe::SearchField(*panel_).Text(), "");
  EXPECT_TRUE(Shows("Loading products..."));
  Settle();
  EXPECT_THAT(TakeRung(), ElementsAre("p1×1"));
  EXPECT_TRUE(InventoryQueries().empty()) << "the local catalogue had it";
  EXPECT_FALSE(Shows("Loading products..."));

  Scan("5901234123457");
  Settle();
  EXPECT_THAT(TakeRung(), ElementsAre("r1×1"));
  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457"));
}

TEST_P(BarcodeScanTest, AMissWithoutAHighlightSearchesTheTextAndNamesTheCode) {
  Scan("777");
  Settle();
  EXPECT_TRUE(TakeRung().empty());
  EXPECT_THAT(InventoryQueries(), ElementsAre("777"));
  EXPECT_TRUE(Shows("No product found for barcode 777"));
  EXPECT_EQ(testing::Probe::Feed(*panel_).barcodeMiss(), "777");

  Type("c");
  EXPECT_EQ(testing::Probe::Feed(*panel_).barcodeMiss(), "") << "typing forgets the miss";
}

// Up and Down highlight a result for the text in the field; Enter on a code
// no product carries takes the highlighted product for that text only.
TEST_P(BarcodeScanTest, AMissTakesTheHighlightOnlyForTheTextItWasMadeFor) {
  Type("co");
  Pause();
  ASSERT_THAT(Cards(), ElementsAre("Cocoa", "Coffee", "Cola"));
  Press(toolkit::Key::kUp);
  EXPECT_EQ(testing::Probe::Highlighted(*panel_), 2) << "Up from none goes to the last";
  Press(toolkit::Key::kDown);
  EXPECT_EQ(testing::Probe::Highlighted(*panel_), 0) << "Down from the last goes to the first";
  Press(toolkit::Key::kEnter);
  Settle();
  EXPECT_THAT(TakeRung(), ElementsAre("p3×1"));
  EXPECT_THAT(InventoryQueries(), ElementsAre("co"));

  // The field holds other text than the highlight was made for.
  Type("co");
  Pause();
  Press(toolkit::Key::kDown);
  testing::Probe::SearchField(*panel_).Editor.SetText("777");
  Press(toolkit::Key::kEnter);
  Settle();
  EXPECT_TRUE(TakeRung().empty());
  EXPECT_TRUE(Shows("No product found for barcode 777"));
}

// The first code waits for the backend's slow answer while the second is
// scanned: both products are queued, in the order of the scans.
TEST_P(BarcodeScanTest, TwoQuickScansAreBothQueuedInOrder) {
  ServeInventory(kRemote, 200ms);
  Scan("5901234123457");
  Scan("9780201379624");
  Settle();
  EXPECT_THAT(TakeRung(), ElementsAre("r1×1", "p2×1"));
  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457"));
  EXPECT_FALSE(Shows("Loading products...")) << "the later scan's lookup ended the loading";
}

// A scanner types 100 characters a second, faster than some frames come.
TEST_P(BarcodeScanTest, ScannerInputBetweenFramesReachesEveryLookupWhole) {
  const std::vector<std::string> codes = {"5901234123457", "4012345678901"};
  for (const std::string& code : codes) {
    for (std::size_t i = 0; i < code.size(); ++i) {
      driver_->Text(code.substr(i, 1));
      driver_->Steady().Advance(10ms);
      if (i % 3 == 2) Frame();
    }
    driver_->Key(toolkit::Key::kEnter);
    driver_->Steady().Advance(10ms);
  }
  Settle();
  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457", "4012345678901"));
  EXPECT_THAT(TakeRung(), ElementsAre("r1×1", "r2×1"));
}

TEST_P(BarcodeScanTest, OneOrTwoScansWhollyBetweenTwoFramesEachGiveTheirOwnLookup) {
  driver_->Text("5901234123457");
  driver_->Key(toolkit::Key::kEnter);
  Settle();
  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457"));

  for (const char* code : {"4012345678901", "5901234123457"}) {
    driver_->Text(code);
    driver_->Key(toolkit::Key::kEnter);
  }
  Settle();
  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457", "4012345678901", "5901234123457"));
  EXPECT_THAT(TakeRung(), ElementsAre("r1×2", "r2×1"));
  EXPECT_EQ(testing::Probe::SearchField(*panel_).Text(), "");
}

// A click on a card, a category or the refresh control leaves no editor
// focused: the scan that follows still reaches the search field, whether it
// comes in a later frame or together with the click.
TEST_P(BarcodeScanTest, AScanAfterAClickReachesTheSearchField) {
  ClickArea(testing::Probe::ResultButton(*panel_, 0));
  Frame();
  EXPECT_FALSE(driver_->Record().textInput.has_value()) << "the click took the field's focus";
  Scan("5901234123457");
  Settle();

  ClickArea(testing::Probe::CategoryButton(*panel_, 0));
  Scan("4012345678901");
  Settle();

  ClickArea(&testing::Probe::RefreshButton(*panel_));
  Frame();
  driver_->Key(toolkit::Key::kCharacter, 0, U'/');
  driver_->Text("/");
  Frame();
  Frame();
  EXPECT_EQ(testing::Probe::SearchField(*panel_).Text(), "") << "the search shortcut types nothing";
  EXPECT_TRUE(driver_->Record().textInput.has_value()) << "it focuses the field";
  Settle();

  EXPECT_THAT(InventoryQueries(), ElementsAre("5901234123457", "4012345678901"));
  EXPECT_THAT(TakeRung(), ElementsAre("p3×1", "r1×1", "r2×1")) << "the card tapped, then the scans";
}

TEST_P(BarcodeScanTest, FunctionKeysBetweenFramesAllCountInOrder) {
  std::vector<std::string> calls;
  panel_->SetSwitchUserCallback([&] { calls.push_back("switch user"); });
  panel_->SetReprintLastCallback([&] { calls.push_back("reprint"); });
  driver_->Key(toolkit::Key::kF8);
  driver_->Key(toolkit::Key::kF5);
  driver_->Key(toolkit::Key::kF8);
  driver_->Key(toolkit::Key::kF8, toolkit::kShift);
  Frame();
  EXPECT_THAT(calls, ElementsAre("reprint", "switch user", "reprint"));
}

INSTANTIATE_TEST_SUITE_P(Windows, BarcodeScanTest,
                         ::testing::Values(testing::RegisterWindow{.sizeDp = {1000, 700}, .density = 1},
                                           testing::RegisterWindow{.sizeDp = {1440, 900}, .density = 2}));

}  // namespace
}  // namespace qb::register_panel
