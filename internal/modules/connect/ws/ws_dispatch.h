#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/ws/ws_message.h"

namespace qb::events {
class Bus;
}

namespace qb::connect {

// What the device WebSocket's messages set off besides bus events; the cloud
// link module provides each.
struct DispatchReactions {
  // A name the backend gave this till.
  std::function<void(std::string_view name)> SetDeviceName;
  // "config.updated": sync the store configuration, then announce it.
  std::function<void()> ConfigUpdated;
  // "device.revoked".
  std::function<void()> DeviceRevoked;
};

// Turns each message of the device WebSocket into its bus event or its
// reaction. Runs on the connection's read task, one message at a time: a
// pushed job waits there for room on the bus, so the backend's pace follows
// the till's. Pushed jobs are acknowledged by whoever takes them off the bus,
// once they hold them.
class MessageDispatch {
 public:
  MessageDispatch(std::shared_ptr<events::Bus> bus, logging::Logger logger, DispatchReactions reactions);

  // `ctx` ends with the connection the message came on.
  void Handle(const Context& ctx, const WSMessage& message);

 private:
  // Parses and publishes one pushed job.
  void handleJobNew(const Context& ctx, std::string_view raw);
  void handleJobCancel(const WSMessage& message);
  void handleJobUpdate(const WSMessage& message);
  void handleJobFailover(const WSMessage& message);
  void handleHeartbeatAck(const WSMessage& message);
  void handlePaySession(const WSMessage& message);

  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  DispatchReactions reactions_;
};

}  // namespace qb::connect
