/*
 * Listens on the event bus for payment session updates and for connection changes, and passes both
 * to one callback as a number. A matching update gives its own revision; a change to "connected"
 * gives -1, whichever session is watched. Both subscriptions last until the returned function is
 * called.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_watch.h"

#include <utility>

#include "internal/events/topic.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_message.h"

namespace qb::checkout {

events::UnsubscribeFunc WatchPosPay(const std::shared_ptr<events::Bus>& bus, std::string session_id,
                                    PosPayRevisionCallback callback) {
  // An empty function lets the caller end the watch without checking for a bus.
  if (!bus) return [] {};
  // Payloads of another type are ignored like other sessions' messages.
  auto updates = bus->Subscribe(connect::kPosPayUpdated.Key(), [session_id = std::move(session_id), callback](
                                                                   const Context&, const events::Event& event) {
    const auto* message = event.As<connect::WSMessage>();
    if (message != nullptr && message->SessionID == session_id) callback(message->Revision);
    return Ok();
  });
  // The update handler above took a copy of the callback, since moving it there would leave
  // nothing for this one.
  auto connections = bus->Subscribe(connect::kConnectionChanged.Key(),
                                    [callback = std::move(callback)](const Context&, const events::Event& event) {
                                      const auto* state = event.As<std::string>();
                                      if (state != nullptr && *state == "connected") callback(-1);
                                      return Ok();
                                    });
  return [updates = std::move(updates), connections = std::move(connections)] {
    updates();
    connections();
  };
}

}  // namespace qb::checkout
