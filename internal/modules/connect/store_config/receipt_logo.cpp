/*
 * Chooses a logo address, fetches the image and puts the prepared result into a new
 * configuration's receipt profile. PrepareConfigLogo drives the rest: it picks the address, reuses
 * the held image if that still fits, and otherwise calls Fetch, which checks the first address and
 * any redirect against the same host list before PrepareReceiptLogo converts the body. A failed
 * fetch ends in a warning, not in an error for the caller.
 */
#include "internal/modules/connect/store_config/receipt_logo.h"

#include <chrono>

#include "internal/config/provider.h"
#include "internal/httpx/client.h"
#include "internal/httpx/redirects.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/value.h"

namespace qb::connect {
namespace {

constexpr auto kLogoTimeout = std::chrono::seconds(5);
constexpr int kMaxLogoRequests = 3;  // the first and two redirects
constexpr std::uint64_t kMaxLogoBytes = 2ull << 20;

// The last member named exactly `key`, as a decoded map would keep it.
const jsonx::Value* ExactMember(const jsonx::Value& object, std::string_view key) {
  const jsonx::Value* found = nullptr;
  for (const jsonx::Member& member : object.Members()) {
    if (member.key == key) found = &member.value;
  }
  return found;
}

// The variant's first image address, or "".
std::string FirstImageOf(const jsonx::Value& variant) {
  for (std::string_view format : {"png", "webp", "jpeg", "jpg"}) {
    const jsonx::Value* address = ExactMember(variant, format);
    // A missing format, or one whose value is not a string, gives way to the next format.
    if (address == nullptr || address->GetKind() != jsonx::Kind::kString) continue;
    if (auto text = address->AsText(); text && !text->empty()) return std::string(*text);
  }
  return "";
}

}  // namespace

std::string ChooseLogoAddress(const MediaItem& logo) {
  if (logo.URLs.empty()) return logo.URL;
  // Text that does not parse, or whose root is not an object, falls back to the plain address.
  auto urls = jsonx::Parse(logo.URLs);
  if (!urls || urls->Root().GetKind() != jsonx::Kind::kObject) return logo.URL;
  for (std::string_view name : {"mobile", "desktop"}) {
    const jsonx::Value* variant = ExactMember(urls->Root(), name);
    if (variant == nullptr || variant->GetKind() != jsonx::Kind::kObject) continue;
    // An address equal to the plain one ends this variant, without a try of its later formats:
    // with URL "u", a mobile png "u" leads on to desktop.
    if (std::string address = FirstImageOf(*variant); !address.empty() && address != logo.URL) return address;
  }
  return logo.URL;
}

ReceiptLogoFetcher::ReceiptLogoFetcher(std::vector<LogoHost> hosts, std::shared_ptr<httpx::Client> http)
    : hosts_(std::move(hosts)), http_(std::move(http)) {}

Result<std::string> ReceiptLogoFetcher::Fetch(const Context& ctx, std::string_view url) {
  if (!LogoAddressAllowed(url, hosts_)) return Fail("unsupported receipt logo host");
  auto [limited, cancel] = WithTimeout(ctx, kLogoTimeout);
  httpx::Request request{.method = "GET", .url = std::string(url), .timeout = kLogoTimeout,
                         .max_body_bytes = kMaxLogoBytes};
  // Shared by the check and the request limit, so a forbidden target and one redirect too many
  // give the same message.
  const Error refused("unsupported logo redirect");
  httpx::RedirectRules rules{.max_requests = kMaxLogoRequests,
                             .check = [&](std::string_view next) -> Status {
                               if (!LogoAddressAllowed(next, hosts_)) return Fail(refused);
                               return Ok();
                             },
                             .too_many = refused};
  auto response = httpx::DoCheckingRedirects(*http_, limited, std::move(request), rules);
  if (!response) {
    if (Is(response.error(), httpx::ErrBodyTooLarge)) return Fail("logo exceeds 2 MB");
    return Fail(response.error());
  }
  // Stricter than a test for errors: other success codes, such as 204 or 206, are refused too.
  if (response->status != 200) return Fail("logo HTTP " + std::to_string(response->status));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(response->body.data());
  // The span points into the response body, which lives until the conversion has returned.
  return PrepareReceiptLogo({bytes, response->body.size()});
}

std::shared_ptr<ReceiptLogoFetcher> NewReceiptLogoFetcher(const config::Provider& section) {
  return std::make_shared<ReceiptLogoFetcher>(LogoHostsFromConfig(section), httpx::NewClient());
}

void PrepareConfigLogo(const Context& ctx, ReceiptLogoFetcher& fetcher, BrenkConfig& fresh,
                       const std::optional<ReceiptProfile>& held, const logging::Logger& logger) {
  if (!fresh.ReceiptProfile || !fresh.ReceiptProfile->Settings.ShowLogo || !fresh.Logo) return;
  ReceiptProfile& profile = *fresh.ReceiptProfile;
  const std::string address = ChooseLogoAddress(*fresh.Logo);
  // A held profile without an image does not count, so a logo that could not be fetched is tried
  // again with the next configuration.
  if (held && held->StoreID == profile.StoreID && held->LogoURL == address && !held->LogoImageBase64.empty()) {
    profile.LogoURL = held->LogoURL;
    profile.LogoImageBase64 = held->LogoImageBase64;
    return;
  }
  if (address.empty()) return;
  auto prepared = fetcher.Fetch(ctx, address);
  if (!prepared) {
    logger.Warn("receipt logo unavailable", {{"error", prepared.error().Message()}});
    return;
  }
  // Address and image are set together, after success; the comparison with `held` above depends on
  // the stored address being the one the image came from.
  profile.LogoURL = address;
  profile.LogoImageBase64 = std::move(*prepared);
}

}  // namespace qb::connect
