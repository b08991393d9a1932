// The delete control of a parked tab.
#include <chrono>

#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/panels/register/voids/void_ui.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// How long a first delete tap of a tab the kitchen never got stays armed.
constexpr clock::Duration kDeleteArm = 4s;

}  // namespace

// Returns the text to flash, empty once the tap is handed to openDialog. A pending approval comes
// first and blocks any delete. A tab that was never fired, or fired without a reference, takes two
// taps here.
std::string tabDeleteFlow::Request(const checkout::DraftTab& tab) {
  const clock::SteadyTime at = now ? now() : std::chrono::steady_clock::now();
  const std::shared_ptr<checkout::VoidManager> manager = voids ? voids() : nullptr;
  if (manager && manager->TabPending(tab.ID)) return "Cancel pending approval for " + tab.Label;
  const bool sentWithoutReference = tab.Snapshot.StationFired && tab.Snapshot.StationReference.empty();
  if (!tab.Snapshot.StationFired || sentWithoutReference) {
    // The arm belongs to one tab and ends at armedUntil: armed at 10 s, a tap at 13.9 s deletes,
    // while one at 14 s only arms again.
    if (armedID == tab.ID && at < armedUntil) {
      armedID.clear();
      if (const std::shared_ptr<checkout::DraftTabManager> drafts = tabs ? tabs() : nullptr) drafts->Remove(tab.ID);
      return tab.Label + " deleted";
    }
    armedID = tab.ID;
    armedUntil = at + kDeleteArm;
    std::string flash = "Tap delete again to remove " + tab.Label;
    if (sentWithoutReference) flash += ". Tell the kitchen: it gets no cancel ticket.";
    return flash;
  }
  // Drops an older arm, so that it cannot count as a first tap later.
  armedID.clear();
  if (openDialog) openDialog(tab);
  return "";
}

}  // namespace qb::register_panel
