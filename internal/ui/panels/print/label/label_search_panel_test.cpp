/*
 * Drives the Print Label screen's search from typing to the filled form. A test stores catalogue
 * rows, opens the panel, types a text and moves a manual clock past the delay. The started search
 * then waits among the held tasks until the test runs it, and later frames show its result. This
 * split lets the tests check the debounce, the order in which searches finish and what is on
 * screen while one is pending. Checks read the texts shown and the panel's form values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/testing/label_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;

using LabelSearchScreenTest = testing::LabelCatalogueTest;

// The text is erased 200 ms into the 300 ms delay. handleSearchInput stops the timer and starts no
// new one for an empty text, so even a further second leaves no task held.
TEST_F(LabelSearchScreenTest, TypingAndErasingWithinTheDelaySearchesNothing) {
  StoreProducts({ProductJson(1, "Honey")});
  Open();
  Search("hon", 200ms);
  // The message goes by the last handled text, which is set as soon as the field changes, so it
  // appears before a search has run.
  EXPECT_TRUE(Shows("No products found")) << "shown while the search is pending";
  Search("", 1s);
  EXPECT_EQ(Tasks().Held(), 0u);
  Settle();
  EXPECT_FALSE(Shows("No products found")) << "nothing is said without a text";
  EXPECT_FALSE(Shows("Honey"));
}

TEST_F(LabelSearchScreenTest, ABurstSearchesOnceAndListsTheFirstTen) {
  std::vector<std::string> products;
  for (int i = 1; i <= 25; ++i) products.push_back(ProductJson(i, fmt::format("Honey {:02}", i)));
  StoreProducts(products);
  Open();
  Search("h", 100ms);
  Search("ho", 100ms);
  // This text is trimmed to "hon". Its 299 ms bring the total since the first letter to 499 ms,
  // yet nothing may start, as the delay counts from the last change.
  Search(" hon ", kSearchDelay - 1ms);
  EXPECT_EQ(Tasks().Held(), 0u) << "each keystroke restarts the delay";
  Wall().Advance(1ms);
  EXPECT_EQ(Tasks().Held(), 1u);
  Settle();
  // All 25 products match, 20 are fetched and 10 are listed, so Honey 10 is the last row and Honey
  // 11 stays hidden.
  EXPECT_EQ(CountStarting("Honey "), 10u);
  EXPECT_TRUE(Shows("Honey 10"));
  EXPECT_FALSE(Shows("Honey 11"));
  EXPECT_FALSE(Shows("No products found"));

  // The fetch limit does not show on screen, so the catalogue is asked directly.
  auto fetched = SearchCatalogue(Context::Background(), *connect_, LabelMode::kProduct, "hon");
  ASSERT_TRUE(fetched) << fetched.error().Message();
  EXPECT_EQ(fetched->products.size(), 20u);
}

// Both searches wait as tasks and are run in reverse order. Stopping the timer cannot call back
// the first search, as it had already started when the second text was typed.
TEST_F(LabelSearchScreenTest, ASearchThatEndsAfterANewerOneListsNothing) {
  StoreProducts({ProductJson(1, "Honey"), ProductJson(2, "Honeycomb")});
  Open();
  Search("hon");
  Search("honeyc");
  ASSERT_EQ(Tasks().Held(), 2u);
  Tasks().RunAt(1);
  Frame();
  Frame();
  EXPECT_TRUE(Shows("Honeycomb"));
  // These hits carry the query "hon" while the panel's last text is "honeyc", so applyHits drops
  // them.
  Tasks().RunAt(0);
  Frame();
  Frame();
  EXPECT_TRUE(Shows("Honeycomb"));
  // Honeycomb is on screen here, so this check relies on Shows matching a whole text and not a
  // part of one.
  EXPECT_FALSE(Shows("Honey")) << "the older text's matches stay off the list";
}

// The label shows a price in the product's currency, with the symbol every
// other screen uses.
TEST_F(LabelSearchScreenTest, AProductInShillingsIsListedAndLabelledInShillings) {
  StoreProducts({ProductJson(1, "Honey", R"(,"price":"1250","currency":"KES")")});
  Open();
  Search("honey");
  Settle();
  EXPECT_TRUE(Shows("KSh1,250.00"));
  Click("Honey");
  Frame();
  // The form holds the currency as an index into kLabelCurrencies, so the code is looked up there.
  const LabelFormValues form = Panel().form();
  EXPECT_EQ(kLabelCurrencies[static_cast<std::size_t>(form.currency)].code, "KES");
  // The payload is built from the form, not from the listed row, so this checks that the pick set
  // the currency index as well as the price.
  const std::optional<print::LabelPayload> label = buildPayload(form, std::chrono::year_month_day{});
  ASSERT_TRUE(label);
  EXPECT_EQ(label->Price, "KSh1,250.00");
}

// Covers a pick and both ways of undoing it. The second product also matches the search, which
// shows that the pick drops the whole list and not just the chosen row.
TEST_F(LabelSearchScreenTest, APickFillsTheFormAndChangeOrAModeSwitchEmptiesIt) {
  StoreProducts({ProductJson(1, "Honey",
                             R"(,"label_title":"Wild Honey","label_description":"Raw","price":"1250",)"
                             R"("currency":"usd","barcode":"4006381333931","category_name":"Pantry")"),
                 ProductJson(2, "Honey sticks")});
  Open();
  Search("honey");
  Settle();
  EXPECT_TRUE(Shows("$1,250.00"));
  EXPECT_TRUE(Shows("Pantry"));
  Click("Honey");
  Frame();
  ASSERT_TRUE(Panel().selectedProduct());
  EXPECT_EQ(Panel().selectedProduct()->PublicID, "p-1");
  const LabelFormValues form = Panel().form();
  // The label title goes on the label, while the card below still shows the catalogue name
  // "Honey".
  EXPECT_EQ(form.productName, "Wild Honey");
  // The form takes the stored number without symbol or grouping; "$1,250.00" is only how rows and
  // cards show it.
  EXPECT_EQ(form.price, "1250");
  EXPECT_EQ(kLabelCurrencies[static_cast<std::size_t>(form.currency)].code, "USD");
  EXPECT_EQ(form.description, "Raw");
  EXPECT_EQ(form.barcodeValue, "4006381333931");
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(form.barcode)].item, "EAN-13");
  EXPECT_EQ(Panel().labelTitle().Text(), "Wild Honey");
  for (std::string_view text : {"Honey", "$1,250.00  \u00b7  Pantry", "Change", "LABEL", "BARCODE"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_FALSE(Shows("Search Products")) << "the card takes the search's place";
  EXPECT_FALSE(Shows("Honey sticks")) << "the list is dropped";

  Click("Change");
  EXPECT_FALSE(Panel().selectedProduct());
  EXPECT_EQ(Panel().form().productName, "");
  EXPECT_EQ(Panel().form().barcodeValue, "");
  EXPECT_EQ(Panel().labelTitle().Text(), "");
  EXPECT_TRUE(Shows("Search Products"));
  EXPECT_FALSE(Shows("No products found")) << "the search text went with the pick";

  // A second pick gives the mode switch something to empty.
  Search("honey");
  Settle();
  Click("Honey");
  Frame();
  Click("Material");
  EXPECT_FALSE(Panel().selectedProduct());
  EXPECT_EQ(Panel().form().price, "");
  // Going back to Product shows the search and not the card, so the selection was dropped and not
  // merely hidden by the other mode.
  Click("Product");
  EXPECT_TRUE(Shows("Search Products"));
}

TEST_F(LabelSearchScreenTest, AFailedSearchIsLoggedAndKeepsTheList) {
  StoreProducts({ProductJson(1, "Honey")});
  Open();
  Search("hon");
  Settle();
  // Without its table the next product search must fail, while the rows already listed stay in the
  // panel's memory.
  Exec("DROP TABLE products");
  Search("honey");
  Settle();
  EXPECT_TRUE(Log().Has("product search failed"));
  // Only an empty text clears the list at once. A failed search brings no hits to replace it, so
  // the earlier match stays.
  EXPECT_TRUE(Shows("Honey"));
}

TEST_F(LabelSearchScreenTest, AMaterialPickListsItsUnitAndLeavesThePriceEmpty) {
  backend_->Script(
      "GET", "/v1/api/brenk/catalog/materials/",
      {connect::testing::Json(200, R"({"sync_cursor":"c1","next_after_id":0,"results":[)"
                                   R"({"id":12,"name":"Rye flour","enabled":true,"updated_at":"u1","price":"900",)"
                                   R"("unit":"kg","category_name":"Baking","barcode":"RF-12"}],"has_next":false})")});
  // The material comes in through a real sync of the scripted page, so the unit and category shown
  // below have passed through the local catalogue.
  ASSERT_TRUE(connect_->MaterialSync()->Sync(Context::Background()));
  Open();
  Click("Material");
  Type("Search Materials", "rye");
  Wall().Advance(kSearchDelay);
  Settle();
  EXPECT_TRUE(Shows("kg"));
  Click("Rye flour");
  Settle();
  ASSERT_TRUE(Panel().selectedMaterial());
  EXPECT_EQ(Panel().selectedMaterial()->ID, 12);
  const LabelFormValues form = Panel().form();
  EXPECT_EQ(form.productName, "Rye flour");
  EXPECT_EQ(form.price, "") << "a material's price is not the label's";
  // A material's fill has no currency, so the dropdown keeps the index it had, here 0.
  EXPECT_EQ(form.currency, 0);
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(form.barcode)].item, "Code 128");
  EXPECT_TRUE(Shows("Baking  \u00b7  kg"));
  EXPECT_TRUE(Shows("BATCH"));
}

// Starts with an empty catalogue, so Honey can be listed only if the sync stored it and the search
// then ran again.
TEST_F(LabelSearchScreenTest, ARefreshSyncsTheCatalogueAndSearchesAgain) {
  Open();
  Search("honey");
  Settle();
  EXPECT_TRUE(Shows("No products found"));

  // Only the products page is scripted. The batch pull of the same refresh fails, which must not
  // undo or hide the product pull.
  backend_->Script("GET", "/v1/api/brenk/catalog/products/",
                   {connect::testing::Json(200, connect::testing::Page({ProductJson(1, "Honey")}, false))});
  Click("Refresh");
  EXPECT_TRUE(Panel().refreshing());
  EXPECT_TRUE(Shows("Syncing..."));
  const std::size_t held = Tasks().Held();
  Click("Syncing...");
  EXPECT_EQ(Tasks().Held(), held) << "a click while syncing is ignored";
  Tasks().RunAll();
  Frame();
  EXPECT_FALSE(Panel().refreshing());
  // The clock has not moved since the click, so this search cannot have come from the typing
  // delay.
  EXPECT_TRUE(Shows("Honey")) << "searched again without the delay";
  EXPECT_TRUE(Log().Has("manual batch sync failed")) << "the backend has no batches";
  EXPECT_FALSE(Log().Has("manual product sync failed"));
}

TEST_F(LabelSearchScreenTest, MaterialsAndAssetsSearchOncePerBurstAndSayNothingFoundOnlyWithText) {
  // The first two materials form one group through their shared identity. The alias "farine" finds
  // the group, and its preferred member is listed under the group's name "Flour", not under "Flour
  // T55".
  StoreMaterials({MaterialJson(1, "Flour T55",
                               R"(,"canonical_identity_id":"f","canonical_display_name":"Flour",)"
                               R"("canonical_aliases":["farine"],"canonical_preferred":true)"),
                  MaterialJson(2, "Flour 2", R"(,"canonical_identity_id":"f","canonical_preferred":false)"),
                  MaterialJson(3, "Floor wax")});
  StoreAssets({AssetJson(7, "Drill", "A-7"), AssetJson(8, "Floor sander", "A-8")});
  Open();
  struct Kind {
    std::string_view pill, field;
    std::string typed;
    std::string_view listed, left;  // a match, and an item that is none
    std::string_view none;
  };
  for (const Kind& k : {Kind{"Material", "Search Materials", "farine", "Flour", "Floor wax", "No materials found"},
                        Kind{"Asset", "Search Assets", "a-7", "Drill", "Floor sander", "No assets found"}}) {
    Click(k.pill);
    // Typing the first letter starts a delay that the full text restarts 100 ms later. At the
    // check 399 ms have passed since the first letter but only 299 ms since the last change.
    Type(k.field, k.typed.substr(0, 1));
    Wall().Advance(100ms);
    Type(k.field, k.typed);
    Wall().Advance(kSearchDelay - 1ms);
    EXPECT_EQ(Tasks().Held(), 0u) << k.pill;
    Wall().Advance(1ms);
    EXPECT_EQ(Tasks().Held(), 1u) << k.pill << ": one search for the burst";
    Settle();
    EXPECT_TRUE(Shows(k.listed)) << k.pill;
    EXPECT_FALSE(Shows(k.left)) << k.pill;
    EXPECT_FALSE(Shows("Flour 2")) << k.pill << ": only a group's preferred material is listed";

    Type(k.field, "zzz");
    Wall().Advance(kSearchDelay);
    Settle();
    EXPECT_TRUE(Shows(k.none)) << k.pill;
    // The clock is not advanced here, as an empty text takes effect without the delay.
    Type(k.field, "");
    Settle();
    EXPECT_FALSE(Shows(k.none)) << k.pill << ": nothing is said without a text";
  }
}

// The asset code has 13 digits on purpose: the same digits as a product's barcode would select
// EAN-13.
TEST_F(LabelSearchScreenTest, AnAssetPickPrintsItsCodeAsCode128AndShowsItsCard) {
  StoreAssets({AssetJson(7, "Drill", "4006381333931",
                         R"(,"label_title":"Cordless drill","label_description":"Shelf 4","category_name":"Tools",)"
                         R"("serial_number":"SN-1","manufacturer":"Bosch","model_name":"GSR 12V")")});
  Open();
  SearchIn("Asset", "Search Assets", "drill");
  EXPECT_TRUE(Shows("4006381333931")) << "the row shows the asset code";
  Click("Drill");
  Settle();
  ASSERT_TRUE(Panel().selectedAsset());
  const LabelFormValues form = Panel().form();
  EXPECT_EQ(form.productName, "Cordless drill");
  EXPECT_EQ(form.price, "");
  EXPECT_EQ(form.description, "Shelf 4");
  EXPECT_EQ(form.barcodeValue, "4006381333931");
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(form.barcode)].item, "Code 128") << "also for 13 digits";
  // The card shows the asset's own name, while the form above took its label title.
  for (std::string_view text : {"Drill", "4006381333931  \u00b7  Tools  \u00b7  active",
                                "S/N: SN-1  \u00b7  Bosch  \u00b7  GSR 12V", "Change"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_FALSE(Shows("BATCH")) << "an asset has no batches";
  Click("Change");
  EXPECT_FALSE(Panel().selectedAsset());
  EXPECT_EQ(Panel().form().barcodeValue, "");
  EXPECT_EQ(Panel().form().productName, "");
}

}  // namespace
}  // namespace qb::print_panels
