#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/store_config/logo_hosts.h"

namespace qb::config {
class Provider;
}
namespace qb::httpx {
class Client;
}

// The store logo made ready for receipts once per change: fetched over HTTPS
// from an allowed host within limits of time, size and resolution, and kept
// as a small grayscale PNG in the receipt profile, so that printing a receipt
// never fetches anything.
namespace qb::connect {

// The largest prepared logo.
inline constexpr int kReceiptLogoWidth = 360;
inline constexpr int kReceiptLogoHeight = 180;

// The address to prepare the logo from: the first image ("png", "webp",
// "jpeg", "jpg" in that order) of the "mobile" and then the "desktop" variant
// that differs from the logo's "url"; else the "url".
std::string ChooseLogoAddress(const MediaItem& logo);

// An image file (PNG, JPEG, WebP or TIFF) of at most 4 megapixels scaled to
// fit 360 × 180 over white, turned grey and encoded as PNG: its base64 text.
[[nodiscard]] Result<std::string> PrepareReceiptLogo(std::span<const std::uint8_t> image);

class ReceiptLogoFetcher {
 public:
  // `http` is the fetcher's own client, never one that carries credentials.
  ReceiptLogoFetcher(std::vector<LogoHost> hosts, std::shared_ptr<httpx::Client> http);

  // Fetches the logo at `url` and prepares it (PrepareReceiptLogo): 5 s for
  // the whole exchange, at most 2 redirects, each to an allowed address, and
  // a body of at most 2 MiB.
  [[nodiscard]] Result<std::string> Fetch(const Context& ctx, std::string_view url);

 private:
  std::vector<LogoHost> hosts_;
  std::shared_ptr<httpx::Client> http_;
};

// The fetcher of the cloud link: hosts from its configuration section, with
// a client of its own.
std::shared_ptr<ReceiptLogoFetcher> NewReceiptLogoFetcher(const config::Provider& section);

// Gives a newly fetched configuration's receipt profile its prepared logo,
// reusing the one `held` (the profile in force) carries when store and
// address are unchanged, so that nothing is fetched again. A failure is
// logged "receipt logo unavailable" and leaves the logo fields the backend
// sent.
void PrepareConfigLogo(const Context& ctx, ReceiptLogoFetcher& fetcher, BrenkConfig& fresh,
                       const std::optional<ReceiptProfile>& held, const logging::Logger& logger);

}  // namespace qb::connect
