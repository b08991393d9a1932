/*
 * Builds the option and time texts of a ticket. Both functions trim what they are given and
 * neither reports an error: a time that cannot be read is handed back as text, so the ticket still
 * shows what the backend sent.
 */
#include "internal/modules/print/cloud/cloud_job_ticket_text.h"

#include <cctype>

#include "internal/modules/print/layouts/receipt_text.h"
#include "internal/storetime/storetime.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/white_space.h"

namespace qb::print::cloud_detail {
namespace {

using utf8::TrimWhiteSpace;

constexpr std::string_view kTicketTimeLayout = "%Y-%m-%d %H:%M";

// "2006-01-02T15:04:05": a date and time with no zone and no fraction.
bool IsZonelessDateTime(std::string_view t) {
  // 10 characters of date, the "T" and 8 of time. Only the shape is tested here; a month of 13
  // passes and is left to the parser.
  if (t.size() != 19) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    switch (i) {
      case 4: case 7: if (c != '-') return false; break;
      case 10: if (c != 'T') return false; break;
      case 13: case 16: if (c != ':') return false; break;
      default: if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

}  // namespace

std::string optionLabel(std::string_view name, std::string_view group, std::string_view quantity,
                        std::string_view /*price*/) {
  std::string label(TrimWhiteSpace(name));
  const std::string count = stripTrailingZeros(quantity);
  // Compared after the zeros are stripped, so "1.000" is hidden like "1".
  if (!count.empty() && count != "1" && count != "0") label = count + "× " + label;
  const std::string_view groupName = TrimWhiteSpace(group);
  if (!groupName.empty()) label = std::string(groupName) + ": " + label;
  return label;
}

std::string formatTicketTime(std::string_view text) {
  const std::string_view t = TrimWhiteSpace(text);
  if (t.empty()) return storetime::Now().Format(kTicketTimeLayout);
  Result<timetext::Time> at = timetext::ParseRFC3339(t);
  // The shape test limits this second reading to the "T" form; "2026-05-01 09:30:00" is returned
  // unconverted.
  if (!at && IsZonelessDateTime(t)) at = timetext::ParseSQLite(t);
  if (!at) return std::string(t);
  return storetime::In(*at).Format(kTicketTimeLayout);
}

}  // namespace qb::print::cloud_detail
