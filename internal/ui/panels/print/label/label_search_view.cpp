// The Print Label screen's catalogue search: the search row, the debounced
// searches, the result list, picking an item and the picked item's card.
#include <algorithm>

#include "internal/base/text.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_widgets.h"
#include "internal/ui/panels/print/label/label_work.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

// The listed part of a result list.
template <typename Item>
std::span<const Item> listed(const std::vector<Item>& results) {
  // With 20 matches the span covers the first 10, with 3 it covers all 3. It points into the
  // vector, so it must not be kept once that list changes.
  return {results.data(), std::min<std::size_t>(results.size(), kSearchShown)};
}

}  // namespace

// Hits count only if both mode and text are still those of the panel. After typing "hon" and then
// "honeyc", late hits for "hon" are dropped. The text comparison works because both sides hold the
// trimmed text.
void LabelPanel::applyHits(CatalogueHits hits) {
  // A search that ended after its text changed lists nothing.
  if (hits.mode != labelMode_ || hits.query != lastSearchQuery_) return;
  // All three lists are replaced, though the hits fill only the one of their mode; the other two
  // become empty.
  searchResults_ = std::move(hits.products);
  searchMaterialResults_ = std::move(hits.materials);
  searchAssetResults_ = std::move(hits.assets);
}

// Compares the trimmed text with the last one handled, so calling this without a change does
// nothing. Going from "hon" to "hon " does not restart the delay either.
void LabelPanel::handleSearchInput() {
  if (!connectModule_ || labelMode_ == LabelMode::kManual) return;
  std::string query(TrimSpace(searchField_.Text()));
  if (query == lastSearchQuery_) return;
  // Set before the search starts, because applyHits accepts only hits for this text and
  // layoutResults uses it to tell "no text" from "no match".
  lastSearchQuery_ = query;
  // Must come before the empty check, or the timer of the erased text would still fire.
  cancelSearch();
  // An empty text clears the rows at once. With any other text the old rows stay until new hits
  // replace them.
  if (query.empty()) {
    searchResults_.clear();
    searchMaterialResults_.clear();
    searchAssetResults_.clear();
    window_.RequestRedraw();
    return;
  }
  // The callback holds its own copies of mode and text, fixed at the time of typing, and does not
  // touch the panel. A later mode switch therefore cannot mix one mode with another's text. It
  // moves its captures out, so it is meant to run once.
  searchTimer_ = clock_.AfterFunc(kSearchDelay, [work = work_, link = connectModule_, mode = labelMode_,
                                                 query = std::move(query)]() mutable {
    work->Search(std::move(link), mode, std::move(query));
  });
}

// Stops only a search that is still waiting for its delay. One that has started runs on, and
// applyHits sorts out its hits.
void LabelPanel::cancelSearch() {
  if (searchTimer_) searchTimer_->Stop();
  searchTimer_.reset();
}

// The field and the last text are emptied together, so the next handleSearchInput sees no change.
// Hits still under way no longer match, as their text is not empty.
void LabelPanel::clearSearch() {
  cancelSearch();
  searchResults_.clear();
  searchMaterialResults_.clear();
  searchAssetResults_.clear();
  searchField_.Editor.SetText("");
  lastSearchQuery_.clear();
}

void LabelPanel::handleSearchClicks(const toolkit::Context& ctx) {
  // The loop takes each waiting click, and those made during a sync are used up without starting
  // another.
  while (refreshDataBtn_.Clicked(ctx)) {
    if (!refreshing_) refreshData();
  }
  // Row i is looked up among the items recorded at the last layout, not in the current results,
  // which new hits may have replaced since the row was drawn. Both bounds are needed, as there can
  // be more click states than rows shown.
  auto picks = [&](std::deque<toolkit::Clickable>& clicks, const auto& shown, auto select) {
    for (int i = 0; i < shown.Len() && static_cast<std::size_t>(i) < clicks.size(); ++i) {
      while (clicks[static_cast<std::size_t>(i)].Clicked(ctx)) {
        if (auto item = shown.At(i)) (this->*select)(std::move(*item));
      }
    }
  };
  switch (labelMode_) {
    case LabelMode::kProduct:
      picks(resultClicks_, shownProducts_, &LabelPanel::selectProduct);
      break;
    case LabelMode::kMaterial:
      picks(materialResultClicks_, shownMaterials_, &LabelPanel::selectMaterial);
      break;
    case LabelMode::kAsset:
      picks(assetResultClicks_, shownAssets_, &LabelPanel::selectAsset);
      break;
    case LabelMode::kManual:
      break;
  }
  // layoutItemCard draws just the button of the current mode, but all three are polled, as they
  // lead to the same changeItem.
  for (toolkit::Clickable* change : {&clearProductBtn_, &clearMaterialBtn_, &clearAssetBtn_}) {
    while (change->Clicked(ctx)) {
      if (hasSelectedItem(true)) changeItem();
    }
  }
}

// The flag is set before the work starts, so handleSearchClicks ignores further clicks and the
// button reads "Syncing...". It is not reset here, as the sync is still under way on return. The
// current text goes along so that the search can be repeated afterwards without the typing delay.
void LabelPanel::refreshData() {
  if (!connectModule_ || labelMode_ == LabelMode::kManual) return;
  refreshing_ = true;
  window_.RequestRedraw();
  work_->SyncCatalogue(connectModule_, labelMode_, std::string(TrimSpace(searchField_.Text())));
}

void LabelPanel::fillForm(const LabelFill& fill) {
  productName_.Editor.SetText(fill.productName);
  price_.Editor.SetText(fill.price);
  // Materials and assets bring no currency, so the one chosen before stays.
  if (fill.currency) currencyDropdown_.Selected = *fill.currency;
  labelTitle_.Editor.SetText(fill.title);
  description_.Editor.SetText(fill.description);
  barcodeValue_.Editor.SetText(fill.barcode);
  barcodeDropdown_.Selected = fill.barcodeType;
  lastLabelTitle_ = fill.title;
  lastLabelDesc_ = fill.description;
  // Comes after all fields are set, so that the preview is scheduled for the complete fill.
  schedulePreview();
  window_.RequestRedraw();
}

// The product is taken by value, so clearing the result lists cannot affect it. The form is filled
// before the move, as fillFrom still reads the product, and loadBatches comes once the selection
// is in place.
void LabelPanel::selectProduct(connect::LocalProduct product) {
  clearSearch();
  fillForm(fillFrom(product));
  selectedProduct_ = std::move(product);
  loadBatches();
}

// Same order as for a product; the material's fill empties the price and leaves the currency
// alone.
void LabelPanel::selectMaterial(connect::LocalMaterial material) {
  clearSearch();
  fillForm(fillFrom(material));
  selectedMaterial_ = std::move(material);
  loadBatches();
}

// Unlike the other two picks this one does not call loadBatches.
void LabelPanel::selectAsset(connect::LocalAsset asset) {
  clearSearch();
  fillForm(fillFrom(asset));
  selectedAsset_ = std::move(asset);
}

// The search needs no clearing here, as the pick already emptied it.
void LabelPanel::changeItem() {
  dropSelections();  // an asset has no batches to drop
  clearFormFields();
}

toolkit::Dimensions LabelPanel::layoutSearchSection(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto searchRow = [&](toolkit::Context& c) {
    // The button takes its own width first and the field gets what is left, so the change from
    // "Refresh" to "Syncing..." narrows the field.
    return toolkit::Flex{.alignment = toolkit::Alignment::kEnd}.Layout(
        c, {toolkit::Flexed(1, [&](toolkit::Context& f) { return searchField_.Layout(f, theme); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& in) {
                return components::GhostButton(in, theme, refreshDataBtn_, refreshing_ ? "Syncing..." : "Refresh");
              });
            })});
  };
  return SpacedRows(ctx, 4, {searchRow, [&](toolkit::Context& c) { return layoutResults(c, theme); }});
}

// Records the rows it draws, and handleSearchClicks later resolves clicks against that record.
// Each mode keeps its own record and click states, so a click on a material row cannot pick a
// product.
toolkit::Dimensions LabelPanel::layoutResults(toolkit::Context& ctx, const toolkit::Theme& theme) {
  std::vector<ResultRow> rows;
  std::deque<toolkit::Clickable>* clicks = nullptr;
  std::string_view none;
  switch (labelMode_) {
    case LabelMode::kProduct:
      // The record and the rows come from the same span, so index i means the same item in both.
      shownProducts_.Record(listed(searchResults_));
      for (const auto& product : listed(searchResults_)) rows.push_back(resultRowOf(product));
      clicks = &resultClicks_;
      none = "No products found";
      break;
    case LabelMode::kMaterial:
      shownMaterials_.Record(listed(searchMaterialResults_));
      for (const auto& material : listed(searchMaterialResults_)) rows.push_back(resultRowOf(material));
      clicks = &materialResultClicks_;
      none = "No materials found";
      break;
    case LabelMode::kAsset:
      shownAssets_.Record(listed(searchAssetResults_));
      for (const auto& asset : listed(searchAssetResults_)) rows.push_back(resultRowOf(asset));
      clicks = &assetResultClicks_;
      none = "No assets found";
      break;
    case LabelMode::kManual:
      return {};
  }
  if (rows.empty()) {
    // Without a text nothing is drawn. With one the message also appears while the first search is
    // still pending.
    if (lastSearchQuery_.empty()) return {};
    return BodyText(ctx, theme, none, 14, components::TextSec(theme));
  }
  // The click states only grow, so each row below has one. After a shorter result the extra ones
  // stay unused.
  if (clicks->size() < rows.size()) clicks->resize(rows.size());
  toolkit::Context bounded = ctx;
  bounded.constraints.max.y = std::min(ctx.constraints.max.y, ctx.Dp(400));
  // The lower bound must not exceed the new upper one: a minimum of 600 with a maximum cut to 400
  // becomes 400.
  bounded.constraints.min.y = std::min(bounded.constraints.min.y, bounded.constraints.max.y);
  return searchList_.Layout(bounded, theme, static_cast<int>(rows.size()), [&](toolkit::Context& c, int i) {
    const ResultRow& row = rows[static_cast<std::size_t>(i)];
    return (*clicks)[static_cast<std::size_t>(i)].Layout(c, [&](toolkit::Context& r) {
      return toolkit::Inset{.top = 8, .right = 12, .bottom = 8, .left = 12}.Layout(r, [&](toolkit::Context& in) {
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            in, {toolkit::Flexed(1,
                                 [&](toolkit::Context& left) {
                                   return SpacedRows(
                                       left, 0,
                                       {[&](toolkit::Context& n) {
                                          return BodyText(n, theme, row.name, 14, theme.palette.fg, toolkit::Weight::kMedium);
                                        },
                                        [&](toolkit::Context& n) {
                                          // A zero size makes SpacedRows skip the line, so a row
                                          // without a category is just one line high.
                                          if (row.category.empty()) return toolkit::Dimensions{};
                                          return BodyText(n, theme, row.category, 12, components::TextSec(theme));
                                        }});
                                 }),
                 toolkit::Rigid([&](toolkit::Context& right) {
                   if (row.detail.empty()) return toolkit::Dimensions{};
                   return BodyText(right, theme, row.detail, 14, components::TextSec(theme),
                               row.strongDetail ? toolkit::Weight::kMedium : toolkit::Weight::kNormal);
                 })});
      });
    });
  });
}

// Draws a card only when the current mode has a selection. In the other cases it takes no space,
// and a selection of another mode is not shown.
toolkit::Dimensions LabelPanel::layoutItemCard(toolkit::Context& ctx, const toolkit::Theme& theme) {
  ItemCard card;
  toolkit::Clickable* change = nullptr;
  if (labelMode_ == LabelMode::kProduct && selectedProduct_) {
    card = itemCardOf(*selectedProduct_);
    change = &clearProductBtn_;
  } else if (labelMode_ == LabelMode::kMaterial && selectedMaterial_) {
    card = itemCardOf(*selectedMaterial_);
    change = &clearMaterialBtn_;
  } else if (labelMode_ == LabelMode::kAsset && selectedAsset_) {
    card = itemCardOf(*selectedAsset_);
    change = &clearAssetBtn_;
  } else {
    return {};
  }
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1,
                            [&](toolkit::Context& c) {
                              return SpacedRows(
                                  c, 2,
                                  {[&](toolkit::Context& n) {
                                     return BodyText(n, theme, card.name, 16, theme.palette.fg, toolkit::Weight::kSemiBold);
                                   },
                                   [&](toolkit::Context& n) {
                                     // An empty line returns no height, so SpacedRows adds no gap
                                     // for it either.
                                     if (card.detail.empty()) return toolkit::Dimensions{};
                                     return BodyText(n, theme, card.detail, 14, components::TextSec(theme));
                                   },
                                   [&](toolkit::Context& n) {
                                     if (card.small.empty()) return toolkit::Dimensions{};
                                     return BodyText(n, theme, card.small, 12, components::TextSec(theme));
                                   }});
                            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // The button pointer is set here, as the branch without a selection has already
              // returned.
              return toolkit::Inset{.left = 8}.Layout(
                  b, [&](toolkit::Context& in) { return components::GhostButton(in, theme, *change, "Change"); });
            })});
}

}  // namespace qb::print_panels
