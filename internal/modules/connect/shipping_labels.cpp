/*
 * Reads shipping labels from the backend and downloads label files from the web. The list and the
 * single label go through DoAuth, whose callback fills a local result that is returned once the
 * call has succeeded. The file download uses httpClient_ directly and follows redirects in its own
 * loop: an address is checked, requested and, on a redirect, replaced by the resolved one for the
 * next round. The constants at the top bound its time, body size and number of redirects.
 */
#include "internal/modules/connect/shipping_labels.h"

#include <chrono>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/api_client.h"
#include "internal/modules/connect/endpoint_wire.h"
#include "internal/urlx/escape.h"
#include "internal/urlx/parts.h"

namespace qb::connect {
namespace {

constexpr auto kLabelFileTimeout = std::chrono::seconds(30);
constexpr int kMaxLabelRedirects = 5;
// 20 × 1,048,576 = 20,971,520 bytes, given to the client as the body limit of a single request.
constexpr std::uint64_t kMaxLabelFileBytes = 20ull << 20;

Status ReadListItem(const jsonx::Value& value, const std::string& path, ShippingLabelListItem& item) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("shipment_public_id", item.ShipmentPublicID);
  reader.Text("tracking_number", item.TrackingNumber);
  reader.Text("carrier", item.Carrier);
  reader.Text("created_at", item.CreatedAt);
  reader.Bool("printed", item.Printed);
  // The field calls above are not checked one by one; Outcome gives the verdict on them together,
  // so it must come after the last.
  return reader.Outcome();
}

Status ReadLabel(const jsonx::Value& reply, ShippingLabelOut& label) {
  jsonx::ObjectReader reader(reply);
  reader.Text("shipment_public_id", label.ShipmentPublicID);
  reader.Text("label_format", label.LabelFormat);
  reader.Text("label_zpl", label.LabelZPL);
  reader.Text("label_url", label.LabelURL);
  reader.Text("tracking_number", label.TrackingNumber);
  return reader.Outcome();
}

// Label files come from web servers only: any other scheme could make the
// HTTP library read local files or speak to other kinds of services.
bool IsWebURL(std::string_view url) {
  const std::string scheme = urlx::Scheme(url);
  return (scheme == "http" || scheme == "https") && !urlx::Host(url).empty();
}

// The address a redirect's Location names, taken against the URL that gave it.
std::string ResolveLocation(std::string_view base, std::string_view location) {
  if (location.find("://") != std::string_view::npos) return std::string(location);
  // The base must contain "://". FetchLabelFile passes an address that IsWebURL has already
  // accepted.
  const std::size_t authority_start = base.find("://") + 3;
  if (location.starts_with("//")) return std::string(base.substr(0, authority_start - 2)) + std::string(location);
  // The authority ends at the first "/", "?" or "#", or at the end of the base when it has none of
  // them.
  const std::size_t path_start = std::min(base.find_first_of("/?#", authority_start), base.size());
  if (location.starts_with('/')) return std::string(base.substr(0, path_start)) + std::string(location);
  const std::string path = urlx::WithoutQuery(base.substr(path_start));
  const std::size_t last_slash = path.rfind('/');
  const std::string directory = last_slash == std::string::npos ? "/" : path.substr(0, last_slash + 1);
  return std::string(base.substr(0, path_start)) + directory + std::string(location);
}

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

Result<std::vector<ShippingLabelListItem>> APIClient::GetShippingLabels(const Context& ctx, std::string_view since) {
  std::string path = "/v1/api/brenk/shipping/labels/";
  // An empty `since` leaves the parameter out altogether instead of sending it blank.
  if (!since.empty()) path += "?since=" + urlx::QueryEscape(since);
  std::vector<ShippingLabelListItem> labels;
  auto sent = DoAuth(ctx, "GET", path, std::nullopt,
                     [&](const jsonx::Value& reply) { return ReadList(reply, labels, ReadListItem); });
  if (!sent) return FailWrap(sent.error(), "get shipping labels");
  return labels;
}

Result<ShippingLabelOut> APIClient::GetShippingLabel(const Context& ctx, std::string_view shipment_public_id) {
  ShippingLabelOut label;
  // Escaped as one segment, so that a slash in the ID cannot change which path is asked for.
  auto sent = DoAuth(ctx, "GET", "/v1/api/brenk/shipping/labels/" + urlx::PathSegmentEscape(shipment_public_id) + "/",
                     std::nullopt, [&](const jsonx::Value& reply) { return ReadLabel(reply, label); });
  if (!sent) return FailWrap(sent.error(), "get shipping label");
  return label;
}

Result<std::string> APIClient::FetchLabelFile(const Context& ctx, std::string_view url) {
  if (url.empty()) return Fail("fetch label file: empty URL");
  // One deadline spans the whole chain: the redirects share these 30 seconds, although the request
  // below names the same timeout again.
  auto [limited, cancel] = WithTimeout(ctx, kLabelFileTimeout);
  std::string current(url);
  for (int redirects = 0;; ++redirects) {
    if (!IsWebURL(current)) return Fail("fetch label file: unsupported URL");
    // Redirects are followed here, so that each address is checked first.
    httpx::Request request{.method = "GET",
                           .url = current,
                           .headers = {{"User-Agent", "QuarnBrenk/" + appVersion_}},
                           .timeout = kLabelFileTimeout,
                           .follow_redirects = false,
                           .max_body_bytes = kMaxLabelFileBytes};
    auto response = httpClient_->Do(limited, request);
    if (!response) {
      if (Is(response.error(), httpx::ErrBodyTooLarge)) return Fail("fetch label file: body too large");
      return FailWrap(response.error(), "fetch label file");
    }
    if (IsRedirect(response->status)) {
      auto location = response->Header("Location");
      if (location && !location->empty()) {
        // The count is of redirects already followed, so five are followed and a sixth fails,
        // after at most six requests.
        if (redirects == kMaxLabelRedirects) return Fail("fetch label file: too many redirects");
        current = ResolveLocation(current, *location);
        continue;
      }
    }
    if (response->status >= 400) return Fail("fetch label file: unexpected status " + std::to_string(response->status));
    return std::move(response->body);
  }
}

}  // namespace qb::connect
