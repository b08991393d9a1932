/*
 * Takes a DSN apart from left to right and builds the posting URL and the auth header from the
 * pieces. The first part found missing ends the parse with an error that names only that part. The
 * two builders join the fields unchecked, so they rely on ParseDsn having filled them.
 */
#include "internal/modules/telemetry/dsn.h"

#include <fmt/format.h>

namespace qb::telemetry {

namespace {

std::unexpected<Error> Invalid(std::string_view why) { return Fail(fmt::format("invalid DSN: {}", why)); }

}  // namespace

std::string Dsn::EnvelopeUrl() const {
  return fmt::format("{}://{}{}/api/{}/envelope/", scheme, host, path, project_id);
}

std::string Dsn::AuthHeader(std::string_view client) const {
  std::string header = fmt::format("Sentry sentry_version=7, sentry_client={}, sentry_key={}", client, public_key);
  if (!secret_key.empty()) header += ", sentry_secret=" + secret_key;
  return header;
}

[[nodiscard]] Result<Dsn> ParseDsn(std::string_view text) {
  Dsn dsn;
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return Invalid("missing scheme");
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "https" && dsn.scheme != "http") return Invalid("scheme must be https or http");
  std::string_view rest = text.substr(scheme_end + 3);

  auto at = rest.find('@');
  auto slash = rest.find('/');
  if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at)) {
    return Invalid("missing public key");
  }
  std::string_view user = rest.substr(0, at);
  auto colon = user.find(':');
  // Without a colon the count is npos, which takes the whole user part.
  dsn.public_key = std::string(user.substr(0, colon));
  if (colon != std::string_view::npos) dsn.secret_key = std::string(user.substr(colon + 1));
  if (dsn.public_key.empty()) return Invalid("missing public key");
  rest.remove_prefix(at + 1);

  slash = rest.find('/');
  dsn.host = std::string(rest.substr(0, slash));
  if (dsn.host.empty()) return Invalid("missing host");
  if (slash == std::string_view::npos) return Invalid("missing project ID");
  std::string_view path = rest.substr(slash);
  // "/prefix/42/?x" becomes "/prefix/42", then project "42" under "/prefix". The path starts with
  // a slash, so the rfind below finds one; a bare "/" leaves the project empty and is refused.
  path = path.substr(0, path.find_first_of("?#"));
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto last = path.rfind('/');
  dsn.project_id = std::string(path.substr(last + 1));
  if (dsn.project_id.empty()) return Invalid("missing project ID");
  dsn.path = std::string(path.substr(0, last));
  return dsn;
}

}  // namespace qb::telemetry
