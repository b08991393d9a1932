/*
 * Checks the staff text for the known reason codes, for an unknown and an empty code, and for
 * blank host names, through the free function and then through the item.
 */
#include "internal/modules/print/stations/failover_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::print {
namespace {

TEST(FailoverReasonTextTest, EachReasonWithAndWithoutAHostName) {
  struct Case {
    std::string reason;
    std::string host;
    std::string text;
  };
  // A host given with "no_host" or "relay_error" must not appear in the text. The double space in
  // the "unconfirmed" text is the name's own trailing space followed by the leading space of the
  // ending.
  const std::vector<Case> cases = {
      {"no_ack", "Bar till", "Bar till did not respond"},
      {"no_ack", " \t", "The station's till did not respond"},
      {"no_host", "Bar till", "No till is connected to this station's printer"},
      {"offline", "", "This till is offline, so it could not send the ticket"},
      {"not_printed", "Bar till", "Bar till did not confirm printing"},
      {"relay_error", "Bar till", "Could not reach Quarn to send the ticket"},
      {"unconfirmed", " Bar till ", " Bar till  did not confirm it in time"},
      {"host_offline", "", "The station's till is offline"},
      {"print_failed", "Bar till", "Bar till could not print it"},
      {"printer_error", "Bar till", "Bar till has a printer problem"},
      {"something_new", "Bar till", "Bar till did not confirm the ticket"},
      {"", "", "The station's till did not confirm the ticket"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailoverReasonText(c.reason, c.host), c.text) << c.reason << " / " << c.host;
  }
  // The method takes both values from the item's inherited request fields.
  FailoverItem item;
  item.Reason = "host_offline";
  item.HostName = "Bar till";
  EXPECT_EQ(item.ReasonText(), "Bar till is offline");
}

}  // namespace
}  // namespace qb::print
