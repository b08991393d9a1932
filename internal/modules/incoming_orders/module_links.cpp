// The module's links into the store's pages of the back office.
#include "internal/config/provider.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/back_office.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/links/ostrel_link.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/platform/desktop.h"
#include "internal/urlx/escape.h"

namespace qb::incoming_orders {

// An absent configuration and an unset key both arrive as an empty string, for which the built-in
// origin is used.
std::string Module::backOfficeOrigin() const {
  return connect::ConfiguredBackOfficeOrigin(cfg_ ? cfg_->GetString("backoffice_origin") : "");
}

// The origin follows the backend in use, and the configured one is the fallback for an empty base
// address. Without a paired store the link simply has no store part.
std::string Module::ostrelLink(std::string_view path) const {
  const std::string base = connect_ && connect_->APIClient() ? connect_->APIClient()->BaseURL() : "";
  return ostrelLinkFor(base, pairedStoreID(), path, backOfficeOrigin());
}

std::string Module::OstrelLinkPreview(std::string_view path) const {
  return ostrelLinkFor("", "", path, backOfficeOrigin());
}

std::string Module::ThreadDeepLink(std::string_view channelID) const {
  // Escaped as a path: a channel ID may hold "/", but never end the path.
  return ostrelLink("/chat/" + urlx::PathEscape(channelID));
}

// The display page belongs to a store, so an unpaired till gets a warning instead of a link
// without one. Without a cloud link it returns silently.
void Module::OpenDisplayPanel() {
  if (!connect_) return;
  if (pairedStoreID().empty()) {
    logger_.Warn("cannot open display panel: no store paired");
    return;
  }
  const std::string url = ostrelLink("/incoming-orders?view=display");
  logger_.Info("opening incoming orders display panel", {{"url", url}});
  openBrowser(url);
}

void Module::OpenOrderInOstrel(std::string_view orderID) {
  if (orderID.empty() || !connect_) return;
  // Escaped as one segment, unlike a channel ID: "A B/1?x" becomes "A%20B%2F1%3Fx", so the slash
  // cannot split the order ID.
  const std::string url = ostrelLink("/orders/" + urlx::PathSegmentEscape(orderID));
  logger_.Info("opening linked order in ostrel", {{"order_id", orderID}, {"url", url}});
  openBrowser(url);
}

void Module::openBrowser(const std::string& url) {
  // Whether a browser came up is the desktop's business.
  if (options_.Desktop) (void)options_.Desktop->OpenURL(url);
}

}  // namespace qb::incoming_orders
