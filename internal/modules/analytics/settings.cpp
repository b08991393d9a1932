/*
 * Copies the three analytics values from a configuration section into a plain struct, without
 * checking any of them.
 */
#include "internal/modules/analytics/settings.h"

#include "internal/config/provider.h"

namespace qb::analytics {

Settings Settings::FromConfig(const config::Provider& section) {
  return {.Enabled = section.GetBool("enabled"),
          .IngestURL = section.GetString("ingest_url"),
          .WriteKey = section.GetString("write_key")};
}

}  // namespace qb::analytics
