// The catalogue pane: search row, refresh control, category column, notice
// strip and the results area with its product cards.
#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/catalog/search_service.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/catalogue/catalogue_texts.h"
#include "internal/ui/panels/register/catalogue/product_thumbnail.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/pane_widths.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

// Also enters the width sum in layoutProductCard, so picture and sum change together.
constexpr float kThumbnailDp = 48;
// The least a card's name is given beside its figures; a narrower card puts
// the figures on a line of their own, so that the name never wraps a letter
// a line.
constexpr float kCardNameMinDp = 120;

// Text at a size given for the base of 16 sp.
toolkit::Dimensions paneText(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeSp, toolkit::Weight weight,
                             toolkit::Color color, std::string_view text,
                             toolkit::TextAlign align = toolkit::TextAlign::kStart) {
  // Sizes follow the theme's text size: with a textSize of 20, a sizeSp of 12 comes out at 15.
  return toolkit::LayoutLabel(
      ctx, theme, {.weight = weight, .sizeSp = theme.textSize * sizeSp / 16, .color = color, .align = align}, text);
}

// `content` filling the whole area it is offered, centred in it.
toolkit::Dimensions centredInArea(toolkit::Context& ctx, toolkit::Widget content) {
  // Raising the minimum to the maximum makes the centred box fill the area; with a loose minimum
  // it could shrink to its content and sit at the top left.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Center(ctx, content);
}

// A rounded box of `fill` as wide as offered, with `content` inset 10 dp
// top and bottom and 14 dp at the sides.
toolkit::Dimensions noticeBox(toolkit::Context& ctx, toolkit::Color fill, toolkit::Widget content) {
  ctx.constraints.min.x = ctx.constraints.max.x;
  // The background is painted to the size handed to it, so the box grows with its content, as when
  // a notice wraps onto more lines.
  auto under = [fill](toolkit::Context& c, toolkit::Point size) {
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(8)), fill);
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 10, .right = 14, .bottom = 10, .left = 14}.Layout(c, content);
  });
}

// The height the notice strip keeps: one line of notice and its gap.
int noticeStripHeight(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Measured in a recording that is never drawn.
  const std::uint32_t measure = ctx.ops->StartRecording();
  // A sample notice goes through the same box, text size and weight as the real flash, so the
  // height follows the theme's text and the screen's density. The 8 dp bottom inset must match the
  // one in layoutNoticeStrip and layoutScanFlash, or the reserved strip and the drawn notice drift
  // apart. The colours have no bearing on the size.
  const toolkit::Dimensions line =
      toolkit::Place(ctx, toolkit::Constraints::Loose(ctx.constraints.max), {}, [&](toolkit::Context& c) {
        return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& b) {
          return noticeBox(b, components::StatusSuccess, [&](toolkit::Context& t) {
            return paneText(t, theme, 14, toolkit::Weight::kMedium, components::StatusSuccess, "Ag");
          });
        });
      });
  // Has to pair with the StartRecording above before anything else is drawn; otherwise later
  // drawing would land in the discarded recording.
  ctx.ops->StopRecording(measure);
  return line.size.y;
}

}  // namespace

// The search row and the gap take their own height first, and the category panel gets what is
// left, which it reads back as its maximum height.
toolkit::Dimensions CheckoutPanel::layoutLeftPanel(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutTabSwitcher(c, theme); }),
            toolkit::Rigid([](toolkit::Context& c) { return toolkit::Dimensions{.size = {0, c.Dp(12)}}; }),
            toolkit::Flexed(1, [&](toolkit::Context& c) { return layoutCategoryPanel(c, theme); })});
}

toolkit::Dimensions CheckoutPanel::layoutTabSwitcher(toolkit::Context& ctx, const toolkit::Theme& theme) {
  searchField_.Label.clear();
  // The trailing control is decided anew on each layout from the trimmed text, so a field holding
  // spaces alone has no clear button.
  if (TrimSpace(searchField_.Text()).empty()) {
    searchField_.Trailing = nullptr;
  } else {
    // This closure is kept in the field and holds the theme by reference. It is replaced or
    // dropped above on each layout before the field is laid out, so it is not called with the
    // theme of an earlier frame.
    searchField_.Trailing = [this, &theme](toolkit::Context& c) {
      return components::DismissButton(c, theme, searchClearBtn_, "Clear product search", false);
    };
  }
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1, [&](toolkit::Context& c) { return searchField_.Layout(c, theme); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& r) { return layoutRefreshButton(r, theme); });
            })});
}

// Reads the feed's sync state once for the whole control, then lays out the age of the last sync
// beside the button. The button reports the same square whether it shows the icon or the dots, so
// starting a sync does not resize it.
toolkit::Dimensions CheckoutPanel::layoutRefreshButton(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const clock::SystemTime syncedAt = feed_->syncedAt();
  const bool syncing = feed_->isSyncing();
  auto lastSync = [&](toolkit::Context& c) {
    // A default time is taken as no sync to report: neither the text nor its gap takes up room.
    if (syncedAt == clock::SystemTime{}) return toolkit::Dimensions{};
    // The age is worked out when a frame is laid out; no frame is requested here to keep it
    // moving.
    const std::string text = LastSyncText(clock_.Now() - syncedAt);
    return toolkit::Inset{.right = 8}.Layout(c, [&](toolkit::Context& t) {
      return paneText(t, theme, 12, toolkit::Weight::kNormal, components::P(theme).TextTertiary, text);
    });
  };
  auto button = [&](toolkit::Context& c) {
    return components::PointerClickable(c, refreshBtn_, [&](toolkit::Context& b) {
      const int side = b.Dp(components::kMinTargetDp);
      const bool hovered = refreshBtn_.Hovered();
      if (hovered) {
        // The hover disc is 40 dp across, centred in the larger target. With a side of 48 px at
        // density 1 the inset is 4, leaving a 40 px square whose radius of 20 makes it a circle.
        const int inset = (side - b.Dp(40)) / 2;
        toolkit::FillRounded(b, {inset, inset, side - inset, side - inset}, static_cast<float>(b.Dp(20)),
                             components::RowHoverBg(theme));
      }
      const toolkit::Color color = hovered || syncing ? components::BrandPrimary : components::P(theme).TextSecondary;
      // The dots stand in both for a sync under way and for an icon that is absent, so the button
      // is not blank in either case.
      if (!syncing && refreshIcon_) {
        const int icon = b.Dp(20);
        const int at = (side - icon) / 2;
        toolkit::DrawIcon(b, &*refreshIcon_, toolkit::Rect::FromSize({at, at}, {icon, icon}), color);
      } else {
        // A copy takes the fixed constraints, leaving the caller's context as it was.
        toolkit::Context label = b;
        label.constraints = toolkit::Constraints::Exact({side, side});
        toolkit::Center(label, [&](toolkit::Context& t) {
          return paneText(t, theme, 16, toolkit::Weight::kNormal, color, "...");
        });
      }
      return toolkit::Dimensions{.size = {side, side}};
    });
  };
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid(lastSync), toolkit::Rigid(button)});
}

// Splits the area into the category column, a gap and the results. The column's width is settled
// first, since both its divider and its list are cut from it, and the full height is passed down
// so that the two sides end level.
toolkit::Dimensions CheckoutPanel::layoutCategoryPanel(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const int height = ctx.constraints.max.y;
  // Without categories the column reports no size at all and the results get its width; the 12 dp
  // gap remains.
  const int columnWidth =
      categories_.empty() ? 0 : ctx.Dp(CategoryColumnDp(ctx.constraints.max.x, ctx.metric));
  auto column = [&](toolkit::Context& c) {
    if (columnWidth == 0) return toolkit::Dimensions{};
    c.constraints = toolkit::Constraints::Exact({columnWidth, height});
    // The divider is taken out of the column's own width: at density 1 a 180 px column gives the
    // list 179 px and the rule the pixel from 179 to 180, so rows do not cover it.
    const int rule = c.Dp(1);
    toolkit::Fill(c, {columnWidth - rule, 0, columnWidth, height}, components::P(theme).Divider);
    toolkit::Context list = c;
    list.constraints = toolkit::Constraints::Exact({columnWidth - rule, height});
    layoutCategorySidebar(list, theme);
    return toolkit::Dimensions{.size = {columnWidth, height}};
  };
  // Above the cards the notice strip keeps one line's height whether it
  // shows or not, so a flash after a tap never moves the cards about to be
  // tapped; it is drawn after them, so a longer notice lies over the top of
  // the list (and over a state's text, which has no cards to move).
  auto content = [&](toolkit::Context& c) {
    // Forces the column to the full height, so the results area below the strip has a definite
    // height to centre or scroll in.
    c.constraints.min.y = height;
    // Room is reserved just when there are cards to keep still; a loading, error or empty state is
    // centred in the whole height.
    const int strip = showsProductGrid() ? noticeStripHeight(c, theme) : 0;
    const toolkit::Dimensions d = toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([strip](toolkit::Context&) { return toolkit::Dimensions{.size = {0, strip}}; }),
            toolkit::Flexed(1, [&](toolkit::Context& r) { return layoutResultsArea(r, theme); })});
    // Loose constraints let the notice take the height its text needs, even beyond the reserved
    // strip.
    toolkit::Place(c, toolkit::Constraints::Loose(c.constraints.max), {},
                   [&](toolkit::Context& s) { return layoutNoticeStrip(s, theme); });
    // The notice's size is left out of the result, so a long one does not enlarge the pane.
    return d;
  };
  return toolkit::Flex{}.Layout(
      ctx, {toolkit::Rigid(column),
            toolkit::Rigid([](toolkit::Context& c) { return toolkit::Dimensions{.size = {c.Dp(12), 0}}; }),
            toolkit::Flexed(1, content)});
}

toolkit::Dimensions CheckoutPanel::layoutCategorySidebar(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The buttons are enlarged before the rows ask for them by index. When the list gets shorter the
  // spare ones stay, unused by the row count passed below.
  if (categoryBtns_.Size() < categories_.size()) categoryBtns_.Reset(categories_.size());
  return categoryList_.Layout(ctx, theme, static_cast<int>(categories_.size()),
                              [&](toolkit::Context& c, int i) { return layoutCategoryRow(c, theme, i); });
}

toolkit::Dimensions CheckoutPanel::layoutCategoryRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  toolkit::Clickable* button = categoryBtns_.At(index);
  // Both the button and the category are looked up by the same index, so a row missing either is
  // laid out as nothing.
  if (button == nullptr || static_cast<std::size_t>(index) >= categories_.size()) return {};
  const bool active = index == activeCategoryIdx_;
  const std::string& name = categories_[static_cast<std::size_t>(index)].Name;
  auto row = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    auto under = [&](toolkit::Context& u, toolkit::Point size) {
      const toolkit::Rect all = toolkit::Rect::FromSize({}, size);
      const float radius = static_cast<float>(u.Dp(6));
      // The active row is tested first, so hovering over it changes nothing. Its bar has a radius
      // of half its width, which rounds the ends.
      if (active) {
        toolkit::FillRounded(u, all, radius, components::MulAlpha(components::BrandPrimary, 26));
        const int bar = u.Dp(3);
        toolkit::FillRounded(u, {0, 0, bar, size.y}, static_cast<float>(bar) / 2, components::BrandPrimary);
      } else if (button->Hovered()) {
        toolkit::FillRounded(u, all, radius, components::RowHoverBg(theme));
      }
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& l) {
      return toolkit::Inset{.top = 15, .right = 8, .bottom = 15, .left = 12}.Layout(l, [&](toolkit::Context& t) {
        return active ? paneText(t, theme, 14, toolkit::Weight::kSemiBold, components::BrandPrimary, name)
                      : paneText(t, theme, 14, toolkit::Weight::kMedium, components::P(theme).TextSecondary, name);
      });
    });
  };
  // The inset lies outside the clickable, so the gaps between rows do not react to the pointer.
  return toolkit::Inset{.right = 4, .bottom = 2, .left = 4}.Layout(
      ctx, [&](toolkit::Context& c) { return components::PointerClickable(c, *button, row); });
}

toolkit::Dimensions CheckoutPanel::layoutNoticeStrip(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // While options load the flash is not laid out, so it is neither cleared nor shown. Once the
  // lookup ends it returns if its deadline is still ahead, and is cleared by the next layout if
  // not.
  if (!feed_->loadingOptions()) return layoutScanFlash(ctx, theme);
  return toolkit::Inset{.bottom = 8}.Layout(
      ctx, [&](toolkit::Context& c) { return layoutPendingNotice(c, theme, "Loading options..."); });
}

toolkit::Dimensions CheckoutPanel::layoutPendingNotice(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                       std::string_view text) {
  return noticeBox(ctx, components::MulAlpha(components::P(theme).TextSecondary, 24),
                   [&](toolkit::Context& c) { return components::LoadingRow(c, theme, text); });
}

toolkit::Dimensions CheckoutPanel::layoutScanFlash(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (scanFlash_.empty()) return {};
  // Expiry uses the steady clock, so setting the wall clock does not lengthen or cut a flash. What
  // remains is then carried onto the frame's own time: with 2.5 s left, the next frame is asked
  // for 2.6 s from now.
  const clock::SteadyTime now = clock_.SteadyNow();
  // The comparison is strict: at the exact deadline the flash still shows, which is why the
  // wake-up below is set a little past it. Clearing the text makes later layouts return at the
  // first check.
  if (now > scanFlashUntil_) {
    scanFlash_.clear();
    return {};
  }
  // A frame just after the deadline takes the box away without other input.
  ctx.InvalidateAt(ctx.now + (scanFlashUntil_ - now) + std::chrono::milliseconds(100));
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return noticeBox(c, components::MulAlpha(components::StatusSuccess, 34), [&](toolkit::Context& t) {
      return paneText(t, theme, 14, toolkit::Weight::kMedium, components::StatusSuccess, scanFlash_);
    });
  });
}

// Decides both whether layoutCategoryPanel reserves the notice strip and whether layoutResultsArea
// draws cards. Keeping one test for the two prevents a reserved gap above a message, or cards that
// move when a notice appears.
bool CheckoutPanel::showsProductGrid() const {
  return !feed_->isSearching() && feed_->searchError().empty() && !results_.empty();
}

// The states are tried in order of precedence: searching, error, cards, then the empty message.
// Results left over from before therefore stay hidden while a new search runs or after one fails.
toolkit::Dimensions CheckoutPanel::layoutResultsArea(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (feed_->isSearching()) {
    return centredInArea(
        ctx, [&](toolkit::Context& c) { return components::LoadingRow(c, theme, "Loading products..."); });
  }
  if (const std::string error = feed_->searchError(); !error.empty()) {
    return centredInArea(ctx, [&](toolkit::Context& c) {
      return paneText(c, theme, 14, toolkit::Weight::kNormal, components::StatusDanger, error,
                      toolkit::TextAlign::kMiddle);
    });
  }
  if (showsProductGrid()) return layoutProductGrid(ctx, theme);
  // A missed barcode is mentioned just when no results are held; cards on show hide it even if the
  // feed still remembers it.
  const std::string miss = feed_->barcodeMiss();
  const std::string empty =
      miss.empty() ? std::string("No products match this view") : fmt::format("No product found for barcode {}", miss);
  return centredInArea(ctx, [&](toolkit::Context& c) {
    return paneText(c, theme, 16, toolkit::Weight::kNormal, components::P(theme).TextSecondary, empty,
                    toolkit::TextAlign::kMiddle);
  });
}

toolkit::Dimensions CheckoutPanel::layoutProductGrid(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return searchList_.Layout(ctx, theme, static_cast<int>(results_.size()), [&](toolkit::Context& c, int i) {
    // Buttons and results share an index, and the checks keep a row without its counterpart from
    // being drawn or read out of range.
    toolkit::Clickable* button = resultBtns_.At(i);
    if (button == nullptr || static_cast<std::size_t>(i) >= results_.size()) return toolkit::Dimensions{};
    // The 6 dp gap belongs to the row and not to the card, so a press between two cards rings up
    // neither.
    return toolkit::Inset{.bottom = 6}.Layout(c, [&](toolkit::Context& card) {
      return layoutProductCard(card, theme, results_[static_cast<std::size_t>(i)], *button);
    });
  });
}

toolkit::Dimensions CheckoutPanel::layoutProductCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                     const checkout::SearchResult& product,
                                                     toolkit::Clickable& button) {
  // The selected index is checked against the current results before use, as it may be negative or
  // past the end. The match is by PublicID because the card is not told its own index; two results
  // with the same id would light up together.
  const bool selected = selectedResultIdx_ >= 0 && static_cast<std::size_t>(selectedResultIdx_) < results_.size() &&
                        results_[static_cast<std::size_t>(selectedResultIdx_)].PublicID == product.PublicID;
  const components::Palette& palette = components::P(theme);
  auto card = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // A floor for the touch target; taller content still stretches the card.
    c.constraints.min.y = std::max(c.constraints.min.y, c.Dp(56));
    const bool lit = selected || button.Hovered();
    auto under = [&](toolkit::Context& u, toolkit::Point size) {
      const float radius = static_cast<float>(u.Dp(10));
      // The border comes from two fills: the outer shape in the border colour, then the face inset
      // by one pixel with a radius one smaller, so the corners stay parallel. The inset is in
      // pixels, so the line stays one pixel thick at each density.
      toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), radius,
                           lit ? components::BrandPrimary : components::RowHoverBg(theme));
      toolkit::FillRounded(u, {1, 1, size.x - 1, size.y - 1}, radius - 1,
                           lit ? components::RowHoverBg(theme) : palette.SurfaceSubtle);
    };
    auto thumbnail = [&](toolkit::Context& t) {
      return toolkit::Inset{.right = 12}.Layout(t, [&](toolkit::Context& i) {
        return LayoutProductThumbnail(i, theme, *imgCache_, product.Name, product.ImageURL, kThumbnailDp);
      });
    };
    auto names = [&](toolkit::Context& n) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          n, {toolkit::Rigid([&](toolkit::Context& t) {
                return paneText(t, theme, 16, toolkit::Weight::kMedium, theme.palette.fg, product.Name);
              }),
              toolkit::Rigid([&](toolkit::Context& t) {
                // An empty category takes no height, not even the 2 dp above it, so the name
                // centres alone beside the picture.
                if (product.Category.empty()) return toolkit::Dimensions{};
                return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& l) {
                  return paneText(l, theme, 12, toolkit::Weight::kNormal, palette.TextTertiary, product.Category);
                });
              })});
    };
    // The quantity is read from the cart's current figures on each layout, so the card follows the
    // cart without the search results being fetched again.
    const std::string price = ProductPriceLine(product, cartFigures_.Current()->QuantityOf(product.PublicID));
    const std::string stock = checkout::StockDisplay(product);
    // Price and stock at the card's end, or under the picture and the name
    // when beside them they would leave the name too little width.
    auto figures = [&](toolkit::Context& f, bool under) {
      const toolkit::Inset inset = under ? toolkit::Inset{.top = 4} : toolkit::Inset{.left = 12};
      return inset.Layout(f, [&](toolkit::Context& col) {
        const toolkit::Alignment alignment = under ? toolkit::Alignment::kStart : toolkit::Alignment::kEnd;
        return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = alignment}.Layout(
            col, {toolkit::Rigid([&](toolkit::Context& t) {
                    return paneText(t, theme, 16, toolkit::Weight::kSemiBold, components::BrandPrimary, price);
                  }),
                  toolkit::Rigid([&](toolkit::Context& t) {
                    return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& l) {
                      return paneText(l, theme, 12, toolkit::Weight::kNormal, StockLineColor(product), stock);
                    });
                  })});
      });
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& content) {
      return toolkit::Inset{.top = 14, .right = 16, .bottom = 14, .left = 16}.Layout(content, [&](toolkit::Context& r) {
        // The figures are measured at their natural width before the arrangement is chosen.
        // Measured includes their 12 dp left inset, so the gap to the name is already counted.
        const toolkit::Measured beside = toolkit::Measure(r, toolkit::Constraints::Loose(r.constraints.max),
                                                          [&](toolkit::Context& f) { return figures(f, false); });
        // The 12 is the thumbnail's right inset above and must change with it. At density 1, a 300
        // px row with 100 px of figures leaves 300 - 60 - 100 = 140 px, enough for the 120 px
        // minimum; a 270 px row leaves 110 px, so the figures go below.
        const int nameWidth = r.constraints.max.x - r.Dp(kThumbnailDp + 12) - beside.dims.size.x;
        if (nameWidth >= r.Dp(kCardNameMinDp)) {
          return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
              r, {toolkit::Rigid(thumbnail), toolkit::Flexed(1, names),
                  toolkit::Rigid([&](toolkit::Context& f) { return figures(f, false); })});
        }
        // In the stacked form the name has the whole width beside the picture, and the figures
        // start at the left edge under both.
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            r, {toolkit::Rigid([&](toolkit::Context& n) {
                  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                      n, {toolkit::Rigid(thumbnail), toolkit::Flexed(1, names)});
                }),
                toolkit::Rigid([&](toolkit::Context& f) { return figures(f, true); })});
      });
    });
  };
  // Out of the Tab order: Enter on the register is the scan field's.
  return components::PointerOnlyClickable(ctx, button, card);
}

}  // namespace qb::register_panel
