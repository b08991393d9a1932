// The customers screen's list view, its rows and pager, and the detail view.
#include <fmt/format.h>

#include <span>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/lookups/customers_panel.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::lookups_panel {

namespace {

// A row spread to both ends of the width offered, centred vertically.
toolkit::Dimensions SpreadRow(toolkit::Context& ctx, toolkit::Widget start, toolkit::Widget end) {
  // Raising the minimum width to the maximum makes the row fill the width offered, which gives
  // kBetween free space to put between the two children. The change is made in the caller's own
  // context, so whatever is laid out with that context afterwards sees the raised minimum too.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid(start), toolkit::Rigid(end)});
}

// One line of the detail view: the label at the left, the value at the right.
toolkit::Dimensions DetailLine(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                               std::string_view value) {
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return SpreadRow(
        c,
        [&](toolkit::Context& l) {
          return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme), label);
        },
        [&](toolkit::Context& v) {
          return screen_kit::LookupText(v, theme, 14, toolkit::Weight::kMedium, theme.palette.fg, value);
        });
  });
}

// The label is a view, so its text must outlive the row, as the literals in layoutDetail do. The
// value is owned because it is put together anew for each frame.
struct DetailRow {
  std::string_view label;
  std::string value;
  bool shown;
};

// The shown rows in a column, first to last.
toolkit::Dimensions DetailLines(toolkit::Context& ctx, const toolkit::Theme& theme, std::span<const DetailRow> rows) {
  // Ends the recursion, and must come before rows.front(), which needs at least one element.
  if (rows.empty()) return {};
  // Each call lays out the first row above a nested column for the rest, so a list of any length
  // fits a Flex given two children. For six rows the spans shrink from 6 to 1 and then to 0, where
  // nothing is drawn.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              // A hidden row returns before DetailLine, so its 8 of bottom space goes along with
              // its text and the next shown row moves up.
              if (!rows.front().shown) return toolkit::Dimensions{};
              return DetailLine(c, theme, rows.front().label, rows.front().value);
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return DetailLines(c, theme, rows.subspan(1)); })});
}

std::string OrDash(std::string_view text) { return text.empty() ? std::string("—") : std::string(text); }

}  // namespace

toolkit::Dimensions CustomersPanel::layoutList(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A total of 0 gives the general sentence instead of announcing zero profiles; 250 gives "250
  // customer profiles in the active store."
  const std::string subtitle = totalCount_ > 0
                                   ? fmt::format("{} customer profiles in the active store.", totalCount_)
                                   : std::string("Search customer profiles and transaction context.");
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "RELATIONSHIPS",
       .Title = "Customers",
       .Subtitle = subtitle,
       .Action = [&](toolkit::Context& c) { return components::SecondaryButton(c, theme, refreshBtn_, "Refresh"); }},
      [&](toolkit::Context& c) {
        // The rows are the one flexed child: they get the height left over by the search field,
        // the error banner and the pager, so the pager stays below them however many rows there
        // are.
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c,
            {toolkit::Rigid([&](toolkit::Context& f) { return screen_kit::LookupSearchField(f, theme, searchField_); }),
             toolkit::Rigid([&](toolkit::Context& b) {
               return screen_kit::LookupErrorBanner(b, theme, "Customers unavailable", errorMsg_);
             }),
             toolkit::Flexed(1, [&](toolkit::Context& r) { return layoutRows(r, theme); }),
             toolkit::Rigid([&](toolkit::Context& p) { return layoutPager(p, theme); })});
      });
}

toolkit::Dimensions CustomersPanel::layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Loading is tested before emptiness, so a search under way doesn't claim that nothing matched.
  // Rows already held are hidden meanwhile, but layoutList still draws the search field and pager
  // around them.
  if (loading_) {
    return screen_kit::CentredInArea(
        ctx, [&](toolkit::Context& c) { return components::LoadingRow(c, theme, "Loading customers…"); });
  }
  if (customers_.empty()) {
    return components::EmptyState(ctx, theme, "No matching customers", "Try a name, phone number, or email address.",
                                  std::nullopt);
  }
  return screen_kit::LookupRows(ctx, theme, scrollList_, static_cast<int>(customers_.size()),
                                [&](toolkit::Context& c, int i) { return layoutCustomerRow(c, theme, i); });
}

toolkit::Dimensions CustomersPanel::layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return screen_kit::LookupPager(ctx, theme, fmt::format("Page {} of {}", page_, pageCount()), page_, kPageSize,
                                 totalCount_, prevBtn_, nextBtn_);
}

toolkit::Dimensions CustomersPanel::layoutCustomerRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  toolkit::Clickable* button = customerBtns_.At(index);
  // Both tests come before the row is read: the button can be null, and operator[] checks no
  // bounds. The cast turns a negative index into a huge number, so -1 fails the size test as well.
  if (button == nullptr || static_cast<std::size_t>(index) >= customers_.size()) return {};
  const Customer& customer = customers_[static_cast<std::size_t>(index)];
  const std::string_view phone = CustomerPhone(customer);
  const std::string orders = fmt::format("{} orders", customer.TotalOrders);
  auto names = [&](toolkit::Context& n) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        n, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kSemiBold, theme.palette.fg,
                                            customer.DisplayName);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              // Without a phone number the second line has no height, the 3 above it included, so
              // the name alone is centred against the order count.
              if (phone.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 3}.Layout(t, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                              phone);
              });
            })});
  };
  auto count = [&](toolkit::Context& t) {
    return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme), orders);
  };
  return components::PointerClickable(ctx, *button, [&](toolkit::Context& c) {
    return screen_kit::LookupRow(c, theme, button->Hovered(), [&](toolkit::Context& r) {
      // The flexed name column takes the width the order count leaves, which keeps the counts at
      // the right edge.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          r, {toolkit::Flexed(1, names), toolkit::Rigid(count)});
    });
  });
}

toolkit::Dimensions CustomersPanel::layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Copies the selection for this frame and uses a default Customer when there is none, so the
  // code below needs no test of the optional.
  const Customer customer = selectedCustomer_.value_or(Customer{});
  const std::string currency = screen_kit::StoreCurrency(auth_);
  auto header = [&](toolkit::Context& h) {
    return toolkit::Inset{.bottom = 16}.Layout(h, [&](toolkit::Context& c) {
      return SpreadRow(
          c,
          [&](toolkit::Context& s) {
            return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                s, {toolkit::Rigid([&](toolkit::Context& b) {
                      return components::SmallGhostButton(b, theme, backBtn_, "← Back");
                    }),
                    toolkit::Rigid([&](toolkit::Context& t) {
                      return toolkit::Inset{.left = 8}.Layout(t, [&](toolkit::Context& n) {
                        return screen_kit::LookupText(n, theme, 20, toolkit::Weight::kSemiBold, theme.palette.fg,
                                                      customer.DisplayName, toolkit::FontStack::kHeading);
                      });
                    })});
          },
          [&](toolkit::Context& e) {
            // While a load is under way the button isn't laid out, so it can't be pressed again;
            // the lines below go on showing the selected customer.
            if (loading_) return components::LoadingRow(e, theme, "Refreshing…");
            return components::SmallGhostButton(e, theme, detailRefreshBtn_, "Refresh");
          });
    });
  };
  // The first four lines are always present; debt and credit depend on AmountLineShown. The array
  // has to outlive the layout call below, since DetailLines works on a span over it and copies no
  // rows.
  const DetailRow rows[] = {
      {"Phone", OrDash(CustomerPhone(customer)), true},
      {"Email", OrDash(customer.Email), true},
      {"Total Orders", fmt::format("{}", customer.TotalOrders), true},
      {"Total Spent", checkout::FormatMoney(customer.TotalOrderAmount, currency), true},
      {"Outstanding Debt", checkout::FormatMoney(customer.TotalDebt, currency), AmountLineShown(customer.TotalDebt)},
      {"Store Credit", checkout::FormatMoney(customer.StoreCredit, currency), AmountLineShown(customer.StoreCredit)},
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(header), toolkit::Rigid([&](toolkit::Context& c) { return DetailLines(c, theme, rows); })});
}

}  // namespace qb::lookups_panel
