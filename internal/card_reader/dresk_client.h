#pragma once

#include <memory>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/connect/client/api_client.h"

namespace qb::card_reader {

// How the pairing service reaches the backend. The card-present paths are
// no device paths, so they go with the signed-in staff member's credentials.
class DreskClient {
 public:
  virtual ~DreskClient() = default;
  [[nodiscard]] virtual Status Get(const Context& ctx, std::string_view path, const connect::Output& out) = 0;
  [[nodiscard]] virtual Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
                                    const connect::Output& out) = 0;
};

// The cloud link's REST client as the service's backend.
std::shared_ptr<DreskClient> NewAPIClientDreskClient(std::shared_ptr<connect::APIClient> client);

}  // namespace qb::card_reader
