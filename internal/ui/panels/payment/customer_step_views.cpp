// The customer step's drawing: the search with its result area, the
// selected customer, the result rows and the create form.
#include <algorithm>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::payment_panel {

namespace {

// Height limit of the area under the search field, so a long result list doesn't push the footer
// buttons away.
constexpr int kResultAreaMaxDp = 180;

// Store credit shows unless it is none or written as zero.
bool ShowsCredit(const decimal::Decimal& credit) {
  // The comparison is on the written form: 12.50 shows, while an empty text, 0 and 0.00 don't.
  const std::string text = credit.String();
  return !text.empty() && text != "0" && text != "0.00";
}

}  // namespace

toolkit::Dimensions PaymentWizard::layoutCustomerStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The create form takes the place of the whole step and works from its own snapshot.
  if (showCreateForm_) return layoutCreateCustomerForm(ctx, theme);
  // One snapshot serves the whole frame, so the flags, rows and buttons drawn together come from
  // the same moment, whatever a search installs meanwhile.
  const CustomerStepSnapshot snap = snapshotCustomerStep();
  return customerPageList_.Layout(ctx, theme, 1,
                                  [&](toolkit::Context& c, int) { return layoutCustomerPage(c, theme, snap); });
}

toolkit::Dimensions PaymentWizard::layoutCustomerPage(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      const CustomerStepSnapshot& snap) {
  // Raising the minimum to the maximum makes the page fill the width it is offered.
  ctx.constraints.min.x = ctx.constraints.max.x;
  // A customer who checked in on their phone takes the search's place.
  const bool recognised = appPay_ && appPay_->customerRecognised();
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return StepHeading(c, theme, recognised ? "Customer" : "Find Customer");
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& f) {
                if (recognised) {
                  return components::Card(f, theme, [&](toolkit::Context& r) {
                    return appPay_->layoutRecognisedCustomer(r, theme);
                  });
                }
                return customerField_.Layout(f, theme);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              // Empty dimensions keep the child in the column without giving it room. Leaving the
              // result area out also keeps `changeCustomerBtn_` from being laid out twice, as the
              // footer below uses it in this case and layoutSelectedCustomer in the other.
              if (recognised) return toolkit::Dimensions{};
              return layoutResultArea(c, theme, snap);
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return FooterRow(
                  c,
                  [&](toolkit::Context& b) {
                    if (recognised) return components::GhostButton(b, theme, changeCustomerBtn_, "Change customer");
                    return components::PrimaryButton(b, theme, anonBtn_, "Anonymous Checkout");
                  },
                  [&](toolkit::Context& b) { return components::GhostButton(b, theme, customerBackBtn_, "Back"); });
            }),
            // After the buttons: the QR comes and goes with the connection
            // and the session, and never moves them.
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 12}.Layout(c, [&](toolkit::Context& q) { return layoutCustomerQR(q, theme); });
            })});
}

// Picks one of five states, and the order decides: the selected customer, a running search, the
// rows, nothing at all, then the offer to create a customer.
toolkit::Dimensions PaymentWizard::layoutResultArea(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                    const CustomerStepSnapshot& snap) {
  ctx.constraints.max.y = std::min(ctx.constraints.max.y, ctx.Dp(kResultAreaMaxDp));
  // The minimum follows the lowered maximum, as it must not exceed it. At one pixel per dp, a
  // minimum of 300 and a maximum of 600 both become 180.
  ctx.constraints.min.y = std::min(ctx.constraints.min.y, ctx.constraints.max.y);
  // Comes first because chooseCustomer leaves the results in place; coming back to this step shows
  // the choice, not the old list.
  if (snap.selected) return layoutSelectedCustomer(ctx, theme, *snap.selected);
  if (snap.loading) {
    return CentredAcross(ctx, [&](toolkit::Context& c) {
      return screen_kit::LookupText(c, theme, 14, toolkit::Weight::kNormal, components::TextTer(theme), "Searching...");
    });
  }
  // InstallResults keeps both lists equally long; the smaller size bounds the index into each of
  // them below.
  const std::size_t rows = std::min(snap.results.size(), snap.buttons.size());
  if (rows > 0) {
    // Looked up once here rather than for each row.
    const std::string currency = screen_kit::StoreCurrency(module_->Auth());
    return screen_kit::LookupRows(ctx, theme, scrollList_, static_cast<int>(rows), [&](toolkit::Context& c, int i) {
      const auto at = static_cast<std::size_t>(i);
      return layoutCustomerRow(c, theme, snap.results[at], *snap.buttons[at], currency);
    });
  }
  // The field is read live, while `searchDone` comes from the snapshot: an emptied field hides the
  // message at once. Typing further text keeps the last answer up until the pause ends and the
  // next search raises its loading flag.
  if (!snap.searchDone || screen_kit::TrimmedSearch(customerField_).empty()) return {};
  return CentredAcross(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 16, .bottom = 12}.Layout(t, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextTer(theme),
                                              "No customers found");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // This button is drawn only after a search has ended without rows, so the cashier
              // has looked for the customer before creating one.
              return components::SecondaryButton(b, theme, showCreateBtn_, "Create New Customer");
            })});
  });
}

// Stands in the result area while the search field stays above it. Changing the customer empties
// both the field and the selection, which brings the search back.
toolkit::Dimensions PaymentWizard::layoutSelectedCustomer(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                          const checkout::CustomerResult& customer) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kSemiBold, theme.palette.fg,
                                              customer.Name);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              // A customer may have no phone; the line then takes no height.
              if (customer.Phone.empty()) return toolkit::Dimensions{};
              return screen_kit::LookupText(c, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                            customer.Phone);
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 16}.Layout(c, [&](toolkit::Context& b) {
                return components::SecondaryButton(b, theme, changeCustomerBtn_, "Change Customer");
              });
            })});
}

// The whole row is one press target. `button` must be the one stored at the same index as `row`,
// or a press would choose another customer.
toolkit::Dimensions PaymentWizard::layoutCustomerRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                     const checkout::CustomerResult& row, toolkit::Clickable& button,
                                                     const std::string& currency) {
  ctx.constraints.min.x = ctx.constraints.max.x;
  auto names = [&](toolkit::Context& n) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        n, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kMedium, theme.palette.fg, row.Name);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              if (row.Phone.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 12, toolkit::Weight::kNormal, components::TextTer(theme),
                                              row.Phone);
              });
            })});
  };
  auto credit = [&](toolkit::Context& t) {
    // Without credit the right side has no width and the names get the whole row.
    if (!ShowsCredit(row.StoreCredit)) return toolkit::Dimensions{};
    return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kNormal, components::StatusSuccess,
                                  "Credit: " + checkout::FormatMoney(row.StoreCredit.String(), currency));
  };
  return components::PointerClickable(ctx, button, [&](toolkit::Context& c) {
    // The background is given the size of the padded content, so it covers the row exactly,
    // whether or not a phone line makes it taller. The hover is read from the row's own button, so
    // one row lights up at a time.
    auto under = [&](toolkit::Context& u, toolkit::Point size) {
      const toolkit::Color fill = button.Hovered() ? components::RowHoverBg(theme) : components::P(theme).SurfaceSubtle;
      toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), static_cast<float>(u.Dp(8)), fill);
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& p) {
      return toolkit::Inset{.top = 12, .right = 16, .bottom = 12, .left = 16}.Layout(p, [&](toolkit::Context& r) {
        // The inner row has to fill its width too; otherwise the credit would sit next to the name
        // instead of at the right edge.
        r.constraints.min.x = r.constraints.max.x;
        // The credit keeps its natural width and the names share what is left, so a long name
        // can't push the amount out.
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            r, {toolkit::Flexed(1, names), toolkit::Rigid(credit)});
      });
    });
  });
}

// Draws the three fields, the error and the buttons from a snapshot of the create task's state.
// Its Back button is the same object as the search page's, which works because only one of the two
// pages is drawn in a frame.
toolkit::Dimensions PaymentWizard::layoutCreateCustomerForm(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const CreateStateSnapshot state = snapshotCreateState();
  // `below` is the gap under a field. The last field has none, since the error line brings its own
  // margin and the stretching gap follows otherwise.
  auto field = [&](toolkit::Context& c, components::TextField& f, float below) {
    return toolkit::Inset{.bottom = below}.Layout(c, [&](toolkit::Context& l) { return f.Layout(l, theme); });
  };
  auto phone = [&](toolkit::Context& c) { return field(c, createPhoneField_, 8); };
  auto first = [&](toolkit::Context& c) { return field(c, createFirstField_, 8); };
  auto last = [&](toolkit::Context& c) { return field(c, createLastField_, 0); };
  // Both axes are filled, not just the width: the gap further down can only push the buttons to
  // the foot if the column takes the full height.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return StepHeading(c, theme, "Create Customer"); }),
            toolkit::Rigid(phone), toolkit::Rigid(first), toolkit::Rigid(last),
            toolkit::Rigid([&](toolkit::Context& c) {
              // Holds either the missing phone number, set before any request, or the message of a
              // failed creation.
              if (state.error.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 8, .bottom = 8}.Layout(c, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::StatusDanger,
                                              state.error);
              });
            }),
            // The gap that puts the buttons at the foot.
            toolkit::Flexed(1,
                            [](toolkit::Context& c) {
                              return toolkit::Dimensions{.size = {0, c.constraints.max.y}};
                            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return FooterRow(
                  c,
                  [&](toolkit::Context& b) {
                    // The label goes back as soon as the task lowers its flag, after a failure as
                    // well, so the form can be sent again with the texts still in it.
                    return components::PrimaryButton(b, theme, createSubmitBtn_,
                                                     state.loading ? "Creating..." : "Create & Continue");
                  },
                  [&](toolkit::Context& b) { return components::GhostButton(b, theme, customerBackBtn_, "Back"); });
            })});
}

}  // namespace qb::payment_panel
