/*
 * Turns the local printer list into registration requests and the hashes that tell whether a
 * request must be sent again. GroupByAddress folds the printers into groups, RegistrationFor
 * builds one request from a group's first printer, and RegistrationHash condenses that request
 * together with the store and device. The functions keep no state, so the same input gives the
 * same hash, and a stored hash can be compared with a fresh one.
 */
#include "internal/modules/connect/printer_registration.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include "internal/base/text.h"
#include "internal/digest/sha256.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {
namespace {

bool IsHostChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// "host:port": letters, digits, dots and hyphens, a colon, 1 to 5 digits.
bool IsHostPort(std::string_view lower) {
  // The first colon splits the text, so a second one lands in the port and fails the digit test:
  // "fe80::1" gives the host "fe80" and the port ":1".
  const auto colon = lower.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view host = lower.substr(0, colon), port = lower.substr(colon + 1);
  return std::ranges::all_of(host, IsHostChar) && !port.empty() && port.size() <= 5 &&
         std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

std::vector<PrinterGroup> GroupByAddress(const std::vector<print::Printer>& printers) {
  std::vector<PrinterGroup> groups;
  for (const print::Printer& printer : printers) {
    const std::string_view address = utf8::TrimWhiteSpace(printer.Address);
    if (address.empty()) continue;
    // The comparison is exact, so "Q1" and "q1" form two groups.
    auto group = std::ranges::find(groups, address, &PrinterGroup::Address);
    // insert returns an iterator to the new group, which stays usable even when the vector had to
    // reallocate.
    if (group == groups.end()) group = groups.insert(groups.end(), PrinterGroup{std::string(address), {}});
    group->Printers.push_back(printer);
  }
  return groups;
}

std::string DerivePrinterType(std::string_view name, std::string_view driver, std::string_view address) {
  // Lower-casing beyond ASCII cannot make or break "a4" or "pdf".
  const std::string joined = AsciiLower(std::string(name) + " " + std::string(driver) + " " + std::string(address));
  // The spaces between the fields keep a match from spanning two of them: "Cafeteria" and "4200"
  // join to "cafeteria 4200", which holds no "a4".
  return joined.contains("a4") || joined.contains("pdf") ? "a4" : "thermal";
}

std::string DeriveConnection(std::string_view trimmed_address) {
  const std::string lower = AsciiLower(trimmed_address);
  if (StartsWithAny(lower, {"ipp://", "ipps://", "http://", "https://"})) return "ipp";
  if (StartsWithAny(lower, {"socket://", "tcp://"}) || IsHostPort(lower)) return "tcp";
  return "usb";
}

RegisterPrinterRequest RegistrationFor(const PrinterGroup& group) {
  // Needs a group with at least one printer; GroupByAddress adds a printer to each group as soon
  // as it creates it.
  const print::Printer& representative = group.Printers.front();
  return {.Name = representative.Name,
          .Address = group.Address,
          .Driver = representative.Driver,
          .PrinterType = DerivePrinterType(representative.Name, representative.Driver, representative.Address),
          .Connection = DeriveConnection(group.Address),
          .Capabilities = {}};
}

std::string RegistrationHash(const RegisterPrinterRequest& request, std::string_view store_id,
                             std::string_view device_id) {
  // The order and choice of fields are part of the stored hashes. Changing either makes them all
  // differ, and each group registers once more.
  const std::array<std::string_view, 6> parts{request.Name,       request.Address, request.PrinterType,
                                              request.Connection, store_id,        device_id};
  std::string joined(parts.front());
  for (std::string_view part : std::span(parts).subspan(1)) {
    // The NUL keeps neighbouring fields apart; without it "ab" and "c" would hash like "a" and
    // "bc".
    joined += '\0';
    joined.append(part);
  }
  const digest::Sha256Digest digest = digest::Sha256(joined);
  // 16 of the 32 digest bytes, at two digits each, give the 32 characters.
  return digest::HexLower(std::span(digest).first(16));
}

}  // namespace qb::connect
