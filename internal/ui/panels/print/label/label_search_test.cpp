/*
 * Checks how catalogue items become prices, form values, rows and cards, without a screen, clock
 * or catalogue. Each test builds items in memory, passes them to the free functions of the search
 * and compares the resulting texts and dropdown indices.
 */
#include "internal/ui/panels/print/label/label_search.h"

#include <gtest/gtest.h>

namespace qb::print_panels {
namespace {

// Name, description and category are fixed, so tests vary only what they check. With the default
// empty title the label falls back to the name "Honey".
connect::LocalProduct Product(std::string price, std::string currency, std::string barcode = "",
                              std::string title = "") {
  connect::LocalProduct product;
  product.Name = "Honey";
  product.LabelTitle = std::move(title);
  product.LabelDescription = "Raw";
  product.Price = std::move(price);
  product.Currency = std::move(currency);
  product.Barcode = std::move(barcode);
  product.CategoryName = "Pantry";
  return product;
}

TEST(LabelSearchTest, ProductPriceShowsTheSymbolOfItsCode) {
  // The cases cover the code's case and outer spaces, and both fallbacks. " EUR " is trimmed and
  // 1250.5 gets two decimals, while "n/a" is kept as text behind the symbol. An empty price gives
  // nothing even with a currency, and a code without a symbol of its own, "xof", stands as stored
  // with a space before the amount.
  const struct {
    const char* price;
    const char* currency;
    const char* shown;
  } cases[] = {
      {"1250", "usd", "$1,250.00"},        {"1250.5", " EUR ", "\u20ac1,250.50"}, {"3", "GBP", "\u00a33.00"},
      {"99", "KES", "KSh99.00"},            {"99", "", "99.00"},                  {"n/a", "USD", "$n/a"},
      {"", "USD", ""},                      {"5", "ghs", "\u20b55.00"},           {"5", "ZAR", "R5.00"},
      {"5", "ngn", "\u20a65.00"},           {"5", "xof", "xof 5.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(productPriceText(Product(c.price, c.currency)), c.shown) << c.price << " " << c.currency;
  }
}

TEST(LabelSearchTest, PickingFillsTheFormByKind) {
  const LabelFill product = fillFrom(Product("1250", "usd", "4006381333931", "Wild Honey"));
  EXPECT_EQ(product.productName, "Wild Honey");
  EXPECT_EQ(product.title, "Wild Honey");
  EXPECT_EQ(product.description, "Raw");
  EXPECT_EQ(product.price, "1250");
  // The expected value is the dropdown index, so reordering kLabelCurrencies breaks this line.
  EXPECT_EQ(product.currency, 1) << "USD";
  EXPECT_EQ(product.barcode, "4006381333931");
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(product.barcodeType)].item, "EAN-13");

  // The type follows from the barcode's content: empty gives None and letters give Code 128. The
  // 12 digits are the EAN-13 code above without its check digit, and they select EAN-13 too.
  const struct {
    const char* barcode;
    const char* type;
  } barcodes[] = {{"", "None"}, {"ABC-123", "Code 128"}, {"400638133393", "EAN-13"}};
  for (const auto& b : barcodes) {
    const LabelFill fill = fillFrom(Product("1", "NGN", b.barcode));
    EXPECT_EQ(fill.productName, "Honey") << "an empty label title gives the name";
    EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(fill.barcodeType)].item, b.type) << b.barcode;
  }

  // The price is set so that the test can show it being left out of the fill.
  connect::LocalMaterial material;
  material.Name = "Flour";
  material.Price = "500";
  material.Barcode = "X1";
  const LabelFill flour = fillFrom(material);
  EXPECT_EQ(flour.productName, "Flour");
  EXPECT_EQ(flour.price, "") << "a material's price is not a label price";
  EXPECT_FALSE(flour.currency) << "the currency stays";
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(flour.barcodeType)].item, "Code 128");

  connect::LocalAsset asset;
  asset.Name = "Drill";
  asset.AssetCode = "4006381333931";
  asset.LabelTitle = "Bosch drill";
  const LabelFill drill = fillFrom(asset);
  EXPECT_EQ(drill.productName, "Bosch drill");
  EXPECT_EQ(drill.barcode, "4006381333931");
  EXPECT_EQ(kLabelBarcodes[static_cast<std::size_t>(drill.barcodeType)].item, "Code 128")
      << "an asset code is always Code 128, even of 13 digits";
  EXPECT_FALSE(drill.currency);
}

TEST(LabelSearchTest, RowsAndCardsShowTheNonEmptyDetails) {
  // With price and category both empty, the joined line must be empty and hold no separator.
  connect::LocalProduct bare;
  bare.Name = "Tea";
  EXPECT_EQ(itemCardOf(bare).detail, "") << "no price, no category: no line";
  EXPECT_EQ(itemCardOf(Product("1250", "usd")).detail, "$1,250.00  \u00b7  Pantry");
  EXPECT_EQ(resultRowOf(Product("1250", "usd")).detail, "$1,250.00");

  connect::LocalMaterial material;
  material.Name = "Flour";
  material.Unit = "kg";
  EXPECT_EQ(itemCardOf(material).detail, "kg");
  EXPECT_EQ(resultRowOf(material).detail, "kg");

  connect::LocalAsset asset;
  asset.Name = "Drill";
  asset.AssetCode = "A-7";
  asset.Status = "active";
  // The category is empty here, so it is skipped and a single separator stands between code and
  // status.
  EXPECT_EQ(itemCardOf(asset).detail, "A-7  \u00b7  active");
  EXPECT_EQ(itemCardOf(asset).small, "") << "no serial, maker or model";
  asset.Manufacturer = "Bosch";
  asset.ModelName = "GSB 18";
  EXPECT_EQ(itemCardOf(asset).small, "S/N: Bosch  \u00b7  GSB 18");
  EXPECT_EQ(resultRowOf(asset).detail, "A-7");
}

}  // namespace
}  // namespace qb::print_panels
