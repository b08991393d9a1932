/*
 * Serves the current pairing as JSON over the local API. Each request loads the configuration
 * again and encodes it, so a change of pairing shows in the next answer without any notice to this
 * class.
 */
#include "internal/card_reader/local_api.h"

#include <string>
#include <utility>

#include "internal/card_reader/config.h"
#include "internal/jsonx/writer.h"
#include "internal/localapi/responses.h"

namespace qb::card_reader {
namespace {

std::string EncodeReader(const Config& pairing) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("paired");
  // Derived from the ID rather than stored, so the two cannot disagree.
  out.Bool(pairing.IsPaired());
  out.Key("reader_id");
  out.String(pairing.ReaderID);
  out.Key("reader_label");
  out.String(pairing.ReaderLabel);
  out.Key("location_id");
  out.String(pairing.LocationID);
  out.Key("store_id");
  out.String(pairing.StoreID);
  out.EndObject();
  return out.Take();
}

}  // namespace

LocalAPI::LocalAPI(std::shared_ptr<const config::Provider> cfg) : cfg_(std::move(cfg)) {}

void LocalAPI::Mount(httpserver::Router& router) {
  // The handler captures this, so the object must outlive the router's use of the route.
  router.Handle("GET", "/reader", [this](httpserver::Request& request, httpserver::ResponseWriter& writer) {
    handleGetReader(request, writer);
  });
}

void LocalAPI::handleGetReader(httpserver::Request&, httpserver::ResponseWriter& writer) {
  localapi::writeJSON(writer, 200, EncodeReader(Load(*cfg_)));
}

}  // namespace qb::card_reader
