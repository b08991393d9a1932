// What the print attention says: the alerts of receipt jobs, the print
// errors in staff words, and the failover banners' titles and details.
#include <re2/re2.h>

#include <string>
#include <string_view>

#include "internal/base/text.h"
#include "internal/ui/panels/register/print_attention/print_attention.h"
#include "internal/utf8/white_space.h"

namespace qb::register_panel {
namespace {

// A UUID, with the double quotes around it when present; not anchored.
const RE2& uuidPattern() {
  // The pattern is compiled once, on the first call, and every later call reuses it.
  static const RE2 pattern(R"("?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"?)");
  return pattern;
}

std::string trimmed(std::string_view text) { return std::string(utf8::TrimWhiteSpace(text)); }

// " for order 17", or nothing without a number.
std::string forOrder(std::string_view number) {
  return number.empty() ? std::string() : " for order " + std::string(number);
}

// The printer problem counts only while the item is still printing. An item that has failed keeps
// its failed wording, even with the flag set.
bool stuckOnPrinter(const print::FailoverItem& item) { return item.State == "printing" && item.PrinterProblem; }

}  // namespace

// The title is built from the kind of ticket, then the order, then the outcome. A station ticket
// for " Grill " with order number "17" that failed reads "Grill ticket for order 17 did not
// print". The cancel flag is tested first, so a ticket with both flags reads as a cancel ticket.
printAlert printAlertFor(bool failed, const print::ReceiptJobEvent& event) {
  const std::string station = trimmed(event.StationName);
  std::string what = "Receipt";
  if (event.IsCancelTicket) {
    what = station.empty() ? "Cancel ticket" : station + " cancel ticket";
  } else if (event.IsStationTicket) {
    what = station.empty() ? "Station ticket" : station + " ticket";
  }
  what += forOrder(event.OrderNumber);
  std::string detail = plainPrintError(event.Error, event.StationName);
  if (detail.empty() && !failed) detail = "Still retrying. Check the printer's power, paper and cable.";
  return {.jobID = event.JobID,
          .title = what + (failed ? " did not print" : " is stuck — printer problem"),
          .detail = std::move(detail),
          .danger = failed};
}

// A blank error gives an empty text, which printAlertFor relies on to put its own advice there.
// Known errors are replaced whole; others keep their wording, with the ids in them swapped for the
// station's name.
std::string plainPrintError(std::string_view error, std::string_view stationName) {
  std::string text = trimmed(error);
  if (text.empty()) return text;
  // The lower-case copy serves the searches only, so a text that is passed on keeps its own
  // capitals.
  const std::string lower = AsciiLower(text);
  if (lower.find("no receipt printer") != std::string::npos) {
    return "No receipt printer is set up on this till. Add one in Print › Printers.";
  }
  if (lower.find("printer lookup") != std::string::npos || lower.find("not found (neither local id") != std::string::npos) {
    return "The printer for this ticket is not connected to this till. Check Print › Printers.";
  }
  std::string station = trimmed(stationName);
  if (station.empty()) station = "this station";
  // The name is a literal: a backslash in it must not read as a group.
  std::string rewrite;
  // Each backslash is doubled, as RE2 reads \1 in a rewrite as a group: Bar\1 becomes Bar\\1 here
  // and comes out as Bar\1 again.
  for (char c : station) {
    if (c == '\\') rewrite += '\\';
    rewrite += c;
  }
  // Every id in the text is replaced, together with the quotes around it; a text without one stays
  // as it is.
  RE2::GlobalReplace(&text, uuidPattern(), rewrite);
  return text;
}

// For station "Grill" with a cancel banner, order "17" and state "printed", the title is "Grill
// cancel ticket for order 17 submitted here, marked DUPLICATE".
std::string failoverTitle(const print::FailoverItem& item) {
  std::string name = trimmed(item.StationName);
  if (name.empty()) name = "Station";
  if (!trimmed(item.Payload.CancelBanner).empty()) name += " cancel";
  const std::string suffix = forOrder(item.OrderNumber);
  if (item.State == "printed") return name + " ticket" + suffix + " submitted here, marked DUPLICATE";
  // This has to come before the plain printing test, which a stuck item would pass as well.
  if (stuckOnPrinter(item)) return name + " ticket" + suffix + " is stuck here — printer problem";
  if (item.State == "printing") return "Printing the " + name + " ticket" + suffix + " here…";
  if (item.State == "failed") return name + " ticket" + suffix + " did not print here either";
  // Pending items end here, and so does a state that none of the tests above knows.
  return name + " ticket" + suffix + " was not confirmed";
}

std::string failoverDetail(const print::FailoverItem& item) {
  const std::string base = print::FailoverReasonText(item.Reason, item.HostName) + ".";
  if (item.State == "pending") return base + " Print it here? It will be marked DUPLICATE.";
  if (stuckOnPrinter(item)) return item.Error + ". Fix the printer, or dismiss to stop trying.";
  // A failed item without an error falls through to the failover reason, so its banner still has a
  // detail.
  if (item.State == "failed" && !item.Error.empty()) return item.Error;
  return base;
}

}  // namespace qb::register_panel
