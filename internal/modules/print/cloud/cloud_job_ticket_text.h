#pragma once

#include <string>
#include <string_view>

// The texts a backend ticket form prints that the backend does not write out.
namespace qb::print::cloud_detail {

// An option as a ticket line prints it: "Extras: 2× Cheese" for name Cheese,
// group Extras and quantity 2.000; a quantity of 1 or 0 (or none) is not
// shown, nor an empty group. The price is not printed.
std::string optionLabel(std::string_view name, std::string_view group, std::string_view quantity,
                        std::string_view price);

// A backend time stamp as "2006-01-02 15:04" in store time. Reads RFC 3339
// (with or without a fraction) and "2006-01-02T15:04:05" as UTC; a blank text
// gives the current store time, an unreadable one is returned trimmed.
std::string formatTicketTime(std::string_view text);

}  // namespace qb::print::cloud_detail
