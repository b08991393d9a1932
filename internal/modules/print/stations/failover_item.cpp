/*
 * Turns a failover's reason code into the sentence staff read. Codes are looked up in a constant
 * table whose texts are either whole sentences or endings to put after the host's name; a code the
 * table lacks falls through to a general sentence. The item's method only hands its own fields to
 * the free function.
 */
#include "internal/modules/print/stations/failover_item.h"

#include <array>

#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

struct ReasonEntry {
  std::string_view reason;
  bool names_host;  // the text follows the host's name
  std::string_view text;
};

// Texts that follow the host's name start with a space, because the two are joined as they are.
constexpr std::array<ReasonEntry, 9> kReasons{{
    {"no_ack", true, " did not respond"},
    {"no_host", false, "No till is connected to this station's printer"},
    {"offline", false, "This till is offline, so it could not send the ticket"},
    {"not_printed", true, " did not confirm printing"},
    {"relay_error", false, "Could not reach Quarn to send the ticket"},
    {"unconfirmed", true, " did not confirm it in time"},
    {"host_offline", true, " is offline"},
    {"print_failed", true, " could not print it"},
    {"printer_error", true, " has a printer problem"},
}};

}  // namespace

std::string FailoverReasonText(std::string_view reason, std::string_view host_name) {
  // Trimming only decides whether the name is blank: " \t" becomes "The station's till", while "
  // Bar till " keeps its spaces in the result.
  const std::string host =
      utf8::TrimWhiteSpace(host_name).empty() ? std::string("The station's till") : std::string(host_name);
  for (const ReasonEntry& entry : kReasons) {
    if (entry.reason != reason) continue;
    return entry.names_host ? host + std::string(entry.text) : std::string(entry.text);
  }
  return host + " did not confirm the ticket";
}

std::string FailoverItem::ReasonText() const { return FailoverReasonText(Reason, HostName); }

}  // namespace qb::print
