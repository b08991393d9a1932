/*
 * Makes the function that names the store, device and staff member behind a print. It reads both
 * sources at each call, so a later sign-in shows up in the next capture.
 */
#include "internal/ui/compose/print_attribution.h"

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/auth_store.h"

namespace qb::compose {

print::CaptureFunc AttributionCapture(std::shared_ptr<connect::AuthStore> credentials,
                                      std::shared_ptr<auth::AuthState> staff) {
  return [credentials = std::move(credentials), staff = std::move(staff)] {
    print::Attribution attribution;
    if (credentials) {
      if (auto paired = credentials->Load(Context::Background())) {
        attribution.StoreID = paired->StoreID;
        attribution.DeviceID = paired->DeviceID;
      }
    }
    if (staff) {
      // The signed-in store wins over the paired one, but an empty id leaves the paired store
      // standing.
      if (auto store = staff->Store(); store && !store->ID.empty()) attribution.StoreID = store->ID;
      if (auto user = staff->User()) {
        attribution.StaffID = user->ID;
        attribution.StaffName = user->FirstName + " " + user->LastName;
      }
    }
    return attribution;
  };
}

}  // namespace qb::compose
