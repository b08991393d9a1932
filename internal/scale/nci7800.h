#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "internal/clock/clock.h"
#include "internal/scale/driver.h"
#include "internal/scale/serial_port.h"

namespace qb::scale {

// A scale that speaks the NCI 7800 exchange on a serial port: "W" CR asks for
// the weight, the reply ends with ETX; ENQ zeroes the scale. Exchanges take
// turns on the driver's lock, so a zero never falls inside a weight request.
class NCI7800 final : public Driver {
 public:
  static constexpr clock::Duration kStreamPeriod = std::chrono::milliseconds(100);
  static constexpr clock::Duration kReadTimeout = std::chrono::milliseconds(800);

  // Without a port every call fails with ErrNotConfigured. The clock stamps
  // readings, paces the stream and must outlive the driver.
  NCI7800(std::unique_ptr<SerialPort> port, clock::Clock& clock);

  // Closes the port; an exchange in progress fails at once.
  Status Close() override;
  // Asks for the weight and reads its reply, and only its reply: what came
  // before the request is discarded, and the reply must end within 800 ms.
  ReadResult Read(const Context& ctx) override;
  // A read every 100 ms; readings (settled or not) go on the queue, other
  // failures are skipped; ends on ErrNotConfigured or with the context.
  Error Stream(const Context& ctx, ReadingQueue& readings) override;
  // The exchange has no tare: fails with "scale: tare not supported by this
  // scale", so that no caller takes a tare for done.
  Status Tare() override;
  // Sends ENQ.
  Status Zero() override;

 private:
  // The reply to one weight request, up to and including its ETX (or what
  // came before the end of input).
  Result<std::string> exchange(const Context& ctx);

  const std::unique_ptr<SerialPort> port_;
  clock::Clock& clock_;
  std::mutex mu_;  // held for each exchange on the port
};

// Never fails: without "enabled", without a port, or when the port does not
// open, the unconfigured driver with the reason ("scale.enabled=false", "no
// serial port configured", the opening's failure).
Result<std::shared_ptr<Driver>> NewNCI7800FromConfig(const Config& scale, clock::Clock& clock);

}  // namespace qb::scale
