/*
 * Builds a cloud link that starts out offline, its keys kept in files under the given directory.
 */
#include "tests/screens/offline_link.h"

#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/module.h"
#include "internal/platform/key_store.h"

namespace qb::screens {

std::shared_ptr<connect::Module> OfflineLink(const std::filesystem::path& dir, clock::Clock& clock) {
  auto link = connect::NewModule({.Keys = platform::NewFileKeyStore(dir / "keys")});
  // The pointer owns nothing, so the caller's clock must outlive the link.
  auto judge = connect::NewReachability(nullptr, std::nullopt, std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &clock));
  judge->Observe(false);
  link->SetReachability(judge);
  return link;
}

}  // namespace qb::screens
