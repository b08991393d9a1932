/*
 * Lists the store's shipping labels, reads a single label and downloads a label file. The first
 * two are backend calls through DoAuth, which fill a local from the reply. FetchLabelFile uses
 * httpClient_ directly and sets no header but User-Agent, because the label URL may name another
 * host that must not receive the device's credentials. It applies IsWebURL to the first URL and
 * again to each redirect target.
 */
#include "internal/modules/connect/endpoints/shipping_labels.h"

#include <chrono>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/urlx/escape.h"
#include "internal/httpx/redirects.h"
#include "internal/urlx/parts.h"

namespace qb::connect {
namespace {

constexpr auto kLabelFileTimeout = std::chrono::seconds(30);
// Counts redirects and not requests, so the first request comes on top of it.
constexpr int kMaxLabelRedirects = 5;
// 20 shifted left by 20 bits is 20,971,520 bytes, or 20 MiB.
constexpr std::uint64_t kMaxLabelFileBytes = 20ull << 20;

// Refusals of the label file fetch, returned as they are.
const Error ErrUnsupportedLabelURL = Error::Sentinel("fetch label file: unsupported URL");
// Both sentinels are handed to the redirect code and recognised again with Is when they come back
// from it.
const Error ErrTooManyLabelRedirects = Error::Sentinel("fetch label file: too many redirects");

Status ReadListItem(const jsonx::Value& value, const std::string& path, ShippingLabelListItem& item) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("shipment_public_id", item.ShipmentPublicID);
  reader.Text("tracking_number", item.TrackingNumber);
  reader.Text("carrier", item.Carrier);
  reader.Text("created_at", item.CreatedAt);
  reader.Bool("printed", item.Printed);
  return reader.Outcome();
}

// Accepts any label format and a missing program or URL; IsZPL on the result tells whether it can
// be printed raw.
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
  // The host check matters as well as the scheme, since a URL without a host names no server to
  // ask. A relative address such as "/relative.pdf" already fails for want of a scheme.
  return (scheme == "http" || scheme == "https") && !urlx::Host(url).empty();
}

}  // namespace

Result<std::vector<ShippingLabelListItem>> APIClient::GetShippingLabels(const Context& ctx, std::string_view since) {
  std::string path = "/v1/api/brenk/shipping/labels/";
  // Escaping keeps the time in one parameter: "2025-01-01 10:00" is sent as
  // "since=2025-01-01+10%3A00". An empty value leaves the parameter out.
  if (!since.empty()) path += "?since=" + urlx::QueryEscape(since);
  std::vector<ShippingLabelListItem> labels;
  auto sent = DoAuth(ctx, "GET", path, std::nullopt,
                     [&](const jsonx::Value& reply) {
                       return jsonx::ReadRecordListInto(
                           reply, labels, {logger_, "shipping labels", "shipment_public_id"}, ReadListItem);
                     });
  if (!sent) return FailWrap(sent.error(), "get shipping labels");
  return labels;
}

Result<ShippingLabelOut> APIClient::GetShippingLabel(const Context& ctx, std::string_view shipment_public_id) {
  ShippingLabelOut label;
  // The id must stay a single path segment: "sh/2" becomes "sh%2F2", where a bare slash would
  // address a different route.
  auto sent = DoAuth(ctx, "GET", "/v1/api/brenk/shipping/labels/" + urlx::PathSegmentEscape(shipment_public_id) + "/",
                     std::nullopt, [&](const jsonx::Value& reply) { return ReadLabel(reply, label); });
  if (!sent) return FailWrap(sent.error(), "get shipping label");
  return label;
}

Result<std::string> APIClient::FetchLabelFile(const Context& ctx, std::string_view url) {
  if (url.empty()) return Fail("fetch label file: empty URL");
  if (!IsWebURL(url)) return Fail(ErrUnsupportedLabelURL);
  // The limited context is passed to the whole chain of redirects, and the request carries the
  // same 30 seconds as its own timeout.
  auto [limited, cancel] = WithTimeout(ctx, kLabelFileTimeout);
  httpx::Request request{.method = "GET",
                         .url = std::string(url),
                         .headers = {{"User-Agent", "QuarnBrenk/" + appVersion_}},
                         .timeout = kLabelFileTimeout,
                         .max_body_bytes = kMaxLabelFileBytes};
  // The limit here includes the first request, hence the added one: five redirects make six
  // requests.
  httpx::RedirectRules rules{.max_requests = kMaxLabelRedirects + 1,
                             .check = [](std::string_view next) -> Status {
                               // Returns the same sentinel as the check of the first URL, so the
                               // caller sees one error whether the bad address was given directly
                               // or reached by a redirect.
                               if (!IsWebURL(next)) return Fail(ErrUnsupportedLabelURL);
                               return Ok();
                             },
                             .too_many = ErrTooManyLabelRedirects};
  auto response = httpx::DoCheckingRedirects(*httpClient_, limited, std::move(request), rules);
  if (!response) {
    if (Is(response.error(), httpx::ErrBodyTooLarge)) return Fail("fetch label file: body too large");
    // These messages already begin with "fetch label file", so wrapping them as below would repeat
    // the prefix.
    if (Is(response.error(), ErrUnsupportedLabelURL) || Is(response.error(), ErrTooManyLabelRedirects)) {
      return Fail(response.error());
    }
    return FailWrap(response.error(), "fetch label file");
  }
  // A response that arrives is not yet a success: from 400 up, the body is an error page and not a
  // label.
  if (response->status >= 400) return Fail("fetch label file: unexpected status " + std::to_string(response->status));
  // Moved, because the body can be as large as the 20 MiB limit.
  return std::move(response->body);
}

}  // namespace qb::connect
