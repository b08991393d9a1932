#pragma once

#include <string>
#include <string_view>

#include "internal/base/context.h"

namespace qb::connect {

// This machine's IPv4 address on the route to `probe` (an IPv4 address):
// the source address the system picks for a UDP socket connected to it on
// port 80. No packet is sent. Empty when the context has ended, the probe is
// not an IPv4 address, there is no route, or the address is unspecified or
// loopback.
std::string DetectLocalIP(const Context& ctx, std::string_view probe);

}  // namespace qb::connect
