#pragma once

#include <memory>

#include "internal/modules/print/ledger/activity.h"

namespace qb::connect {
class AuthStore;
}
namespace qb::auth {
class AuthState;
}

namespace qb::compose {

// Who a print of this till is made for: the paired store and device, and the
// signed-in staff member, whose selected store takes the paired store's place.
// Either source may be absent; its fields then stay empty.
print::CaptureFunc AttributionCapture(std::shared_ptr<connect::AuthStore> credentials,
                                      std::shared_ptr<auth::AuthState> staff);

}  // namespace qb::compose
