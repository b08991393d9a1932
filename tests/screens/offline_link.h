#pragma once

#include <filesystem>
#include <memory>

#include "internal/clock/clock.h"

namespace qb::connect {
class Module;
}

namespace qb::screens {

// A cloud link whose judge has just seen the backend unreachable.
std::shared_ptr<connect::Module> OfflineLink(const std::filesystem::path& dir, clock::Clock& clock);

}  // namespace qb::screens
