#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qb::print {

// What a printer prints: "label", "receipt" or "both".
using PrinterType = std::string;
inline constexpr std::string_view kPrinterTypeLabel = "label";
inline constexpr std::string_view kPrinterTypeReceipt = "receipt";
inline constexpr std::string_view kPrinterTypeBoth = "both";

// One printer this till may print to: an operating-system print queue on this
// machine, addressed by its queue name.
struct Printer {
  std::string ID;                       // local ID, a random UUID; made by Save when empty
  std::optional<std::string> ServerID;  // the backend's ID once registered
  std::string Name;
  std::string Driver = "os_driver";
  std::string Address;  // the operating-system queue jobs are sent to
  PrinterType Type;
  double LabelWidthMM = 0;
  double LabelHeightMM = 0;
  int DPI = 0;
  std::string DefaultLayout;  // "column" or "sidebyside"
  bool HasCutter = false;
  std::optional<std::string> StationID;
  bool IsDefault = false;  // the default printer of its kind
  std::string Status = "unknown";  // "unknown" until polled, then "online" or "offline"
  std::optional<std::string> LastError;
  std::optional<std::chrono::system_clock::time_point> LastSeen;
  std::chrono::system_clock::time_point CreatedAt;

  // Type is exactly "label" or "both".
  bool SupportsLabel() const;
  // Type is exactly "receipt" or "both".
  bool SupportsReceipt() const;
};

}  // namespace qb::print
