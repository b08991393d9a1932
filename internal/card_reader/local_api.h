#pragma once

#include <memory>

#include "internal/httpserver/exchange.h"
#include "internal/httpserver/router.h"
#include "internal/localapi/server.h"

namespace qb::config {
class Provider;
}

namespace qb::card_reader {

// GET "/reader" under the local API's "/api/v1/stripe-terminal": which card
// reader is paired, for the sibling apps on the terminal.
class LocalAPI final : public localapi::RouteMount {
 public:
  explicit LocalAPI(std::shared_ptr<const config::Provider> cfg);

  void Mount(httpserver::Router& router) override;

 private:
  // Reads the pairing afresh on every request; never fails.
  void handleGetReader(httpserver::Request& request, httpserver::ResponseWriter& writer);

  std::shared_ptr<const config::Provider> cfg_;
};

}  // namespace qb::card_reader
