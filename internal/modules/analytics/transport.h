#pragma once

#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::httpx {
class Client;
}

namespace qb::analytics {

// How one batch reaches the ingest service.
class Transport {
 public:
  virtual ~Transport() = default;
  // POSTs the JSON body with the write key; the HTTP status of the answer,
  // whatever it is, or an error when no answer came.
  [[nodiscard]] virtual Result<int> Post(const Context& ctx, const std::string& url, const std::string& write_key,
                           const std::string& body) = 0;
};

// The transport over an HTTP client, 15 s per request. Redirects are not
// followed, so the write key goes to the configured host only.
std::shared_ptr<Transport> NewHttpTransport(std::shared_ptr<httpx::Client> client);

}  // namespace qb::analytics
