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
  }
  window_.RequestRedraw();
}

Staged Staging::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(staged_, {});
}

}  // namespace qb::settings
