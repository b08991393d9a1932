/*
 * Gathers the outcomes of background work until a frame collects them: Post merges under the lock,
 * and Take swaps in an empty Staged.
 */
#include "internal/ui/panels/settings/staging.h"

#include <utility>

namespace qb::settings {

void Staging::Post(Staged update) {
  {
    std::lock_guard lock(mu_);
    if (update.status) staged_.status = std::move(update.status);
    staged_.restart = staged_.restart || update.restart;
    if (update.dataDir) staged_.dataDir = std::move(update.dataDir);
    if (update.logoName) staged_.logoName = std::move(update.logoName);
    for (auto& [key, name] : update.soundNames) staged_.soundNames.insert_or_assign(key, std::move(name));
    staged_.reload = staged_.reload || update.reload;
  }
  // Asked for once the lock is released, so the window is not called with mu_ held.
  window_.RequestRedraw();
}

Staged Staging::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(staged_, {});
}

}  // namespace qb::settings
