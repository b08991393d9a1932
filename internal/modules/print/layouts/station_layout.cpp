/*
 * Turns one payload into the ordered list of sections that make up a station ticket. The station
 * banner comes first and the footer last, and optional parts are pushed only when the payload has
 * text for them. The trimmed cancel banner decides the kind of ticket: when it is not empty, an
 * extra banner is added, the items are struck and the cancel notes replace the order's notes. The
 * order type is put in capitals once, and that copy serves both to find a station name and to keep
 * a station marker from being printed as an order type.
 */
#include <string_view>

#include "internal/modules/print/layouts/layout_parts.h"
#include "internal/modules/print/layouts/receipt_layout.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

using namespace layout_detail;

// An order type of this form names the station rather than the order's kind.
constexpr std::string_view kStationOrderType = "STATION:";
constexpr double kCancelBannerPoints = 16;

// An explicit StationName wins. Otherwise the name is cut from the capitals, so an order type of
// "Station: grill" gives "GRILL". With neither source the result is empty.
std::string stationName(const ReceiptPayload& d, std::string_view orderTypeCapitals) {
  if (!d.StationName.empty() || !orderTypeCapitals.starts_with(kStationOrderType)) {
    return d.StationName;
  }
  return std::string(utf8::TrimWhiteSpace(orderTypeCapitals.substr(kStationOrderType.size())));
}

}  // namespace

ReceiptSections buildStationTicketSections(const ReceiptPayload& d) {
  ReceiptSections s;
  const std::string orderTypeCapitals = utf8::ToUpper(d.OrderType);
  // A banner of white space alone trims to nothing and so does not make this a cancel ticket.
  const std::string_view cancelBanner = utf8::TrimWhiteSpace(d.CancelBanner);
  const bool cancel = !cancelBanner.empty();

  auto banner = std::make_unique<stationBannerSection>();
  banner->stationName = stationName(d, orderTypeCapitals);
  s.push_back(std::move(banner));
  if (cancel) s.push_back(invertedBanner(std::string(cancelBanner), kCancelBannerPoints));
  if (const std::string_view duplicate = utf8::TrimWhiteSpace(d.DuplicateBanner); !duplicate.empty()) {
    auto section = std::make_unique<duplicateBannerSection>();
    section->text = std::string(duplicate);
    s.push_back(std::move(section));
  }
  auto block = std::make_unique<stationOrderBlockSection>();
  block->orderNumber = d.OrderNumber.empty() ? d.OrderID : d.OrderNumber;
  s.push_back(std::move(block));
  if (!d.CustomerName.empty()) {
    auto customer = std::make_unique<orderInfoSection>();
    customer->customerName = d.CustomerName;
    s.push_back(std::move(customer));
  }
  // An order type in the station form is left out even when StationName supplied the banner, since
  // it does not tell the order's kind.
  if (!d.OrderType.empty() && !orderTypeCapitals.starts_with(kStationOrderType)) {
    s.push_back(orderType(d.OrderType));
  }
  s.push_back(divider());
  auto items = std::make_unique<stationItemsSection>();
  items->lineItems = d.LineItems;
  items->struck = cancel;
  s.push_back(std::move(items));
  s.push_back(divider());
  // A cancel ticket carries its own notes instead of the order's.
  if (!cancel) {
    if (std::vector<std::string> noteLines = d.OrderNoteLines(); !noteLines.empty()) {
      // The heading goes in after the emptiness check, so an order without notes gets neither a
      // lone "NOTE:" nor a second divider.
      noteLines.insert(noteLines.begin(), "NOTE:");
      s.push_back(notes(std::move(noteLines), 12, true));
      s.push_back(divider());
    }
  } else if (!d.CancelNotes.empty()) {
    s.push_back(notes(d.CancelNotes, 10, true));
    s.push_back(divider());
  }
  auto footer = std::make_unique<stationFooterSection>();
  footer->saleTime = d.OrderDate;
  s.push_back(std::move(footer));
  return s;
}

}  // namespace qb::print
