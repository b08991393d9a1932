/*
 * Chooses the updater at compile time, so callers hold only the common interface and just one
 * platform's updater is included here.
 */
#include "internal/platform/selfupdate/self_updater.h"

#ifdef __APPLE__
#include "internal/platform/selfupdate/dmg_updater.h"
#else
#include "internal/platform/selfupdate/tarball_updater.h"
#endif

namespace qb::selfupdate {

std::shared_ptr<SelfUpdater> NewSelfUpdater() {
#ifdef __APPLE__
  return std::make_shared<DmgSelfUpdater>();
#else
  return std::make_shared<TarballSelfUpdater>();
#endif
}

}  // namespace qb::selfupdate
