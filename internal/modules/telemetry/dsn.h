#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

// The address of a crash-report project: "https://<public key>@<host>/<project>".
namespace qb::telemetry {

struct Dsn {
  std::string scheme;  // "http" or "https"
  std::string public_key;
  std::string secret_key;  // only in old-style DSNs
  std::string host;        // with ":port" when one is given
  std::string path;        // between the host and the project, "" or "/prefix"
  std::string project_id;

  // Where envelopes are posted: "<scheme>://<host><path>/api/<project>/envelope/".
  std::string EnvelopeUrl() const;
  // The X-Sentry-Auth header value for a client named `client` ("name/version").
  std::string AuthHeader(std::string_view client) const;
};

// Reads a DSN. The error texts never repeat the DSN, which holds the key.
[[nodiscard]] Result<Dsn> ParseDsn(std::string_view text);

}  // namespace qb::telemetry
