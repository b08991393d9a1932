/*
 * Adapts the REST client to the narrow interface the pairing service depends on, so the service
 * can be given another backend. Calls, outputs and statuses pass through unchanged.
 */
#include "internal/card_reader/dresk_client.h"

#include <utility>

namespace qb::card_reader {
namespace {

class APIClientDreskClient final : public DreskClient {
 public:
  explicit APIClientDreskClient(std::shared_ptr<connect::APIClient> client) : client_(std::move(client)) {}
  Status Get(const Context& ctx, std::string_view path, const connect::Output& out) override {
    return client_->Get(ctx, path, out);
  }
  Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
              const connect::Output& out) override {
    return client_->Post(ctx, path, body, out);
  }

 private:
  // Shared ownership keeps the client alive for as long as the adapter is.
  std::shared_ptr<connect::APIClient> client_;
};

}  // namespace

std::shared_ptr<DreskClient> NewAPIClientDreskClient(std::shared_ptr<connect::APIClient> client) {
  return std::make_shared<APIClientDreskClient>(std::move(client));
}

}  // namespace qb::card_reader
