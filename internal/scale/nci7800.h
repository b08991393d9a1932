#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "internal/clock/backoff.h"
#include "internal/clock/clock.h"
#include "internal/scale/driver.h"
#include "internal/scale/exchange_turn.h"
#include "internal/scale/serial_port.h"

namespace qb::scale {

// Opens the configured port again, after its device went.
using PortOpener = std::function<Result<std::unique_ptr<SerialPort>>()>;

// A scale that speaks the NCI 7800 exchange on a serial port: "W" CR asks for
// the weight, the reply ends with ETX; ENQ zeroes the scale. Exchanges take
// turns on the driver's lock, so a zero never falls inside a weight request.
// When the device hangs up or goes (a cable pulled), the port is opened
// again at the turn of a later exchange, waiting longer after each failure.
class NCI7800 final : public Driver {
 public:
  static constexpr clock::Duration kStreamPeriod = std::chrono::milliseconds(100);
  static constexpr clock::Duration kReadTimeout = std::chrono::milliseconds(800);
  // The stream ends after this many failed reads in a row.
  static constexpr int kStreamFailures = 3;
  // Between attempts to open a port whose device went.
  static constexpr clock::Backoff kReopen{.Base = std::chrono::milliseconds(250), .Cap = std::chrono::seconds(5)};

  // Without a port every call fails with ErrNotConfigured; without an opener
  // a port that went stays gone. The clock stamps readings, paces the stream
  // and the reopening, and must outlive the driver.
  NCI7800(std::unique_ptr<SerialPort> port, clock::Clock& clock, PortOpener reopen = {});

  // Closes the port; an exchange in progress fails at once, and the port is
  // never opened again.
  Status Close() override;
  // Asks for the weight and reads its reply, and only its reply: what came
  // before the request is discarded, and the reply must end within 800 ms.
  // Waits for another exchange no longer than the context's deadline
  // (ErrScaleBusy then), and sends nothing once the context has ended.
  ReadResult Read(const Context& ctx) override;
  // A read every 100 ms; readings (settled or not) go on the queue, single
  // failures are skipped; ends on ErrNotConfigured, ErrPortClosed, the
  // kStreamFailures-th failure in a row, or with the context.
  Error Stream(const Context& ctx, ReadingQueue& readings) override;
  // The exchange has no tare: fails with "scale: tare not supported by this
  // scale", so that no caller takes a tare for done.
  Status Tare() override;
  // Sends ENQ.
  Status Zero() override;
  DriverHealth Health() const override;

 private:
  // The reply to one weight request, up to and including its ETX (or what
  // came before the end of input).
  Result<std::string> exchange(const Context& ctx);
  // The port to use on this turn (opened again when its device went and the
  // next attempt is due); called with the turn held.
  Result<std::shared_ptr<SerialPort>> portForTurn();
  // The device has gone: the port is dropped and reopened later.
  void portGone(const std::shared_ptr<SerialPort>& port);
  void record(const ReadResult& read);

  clock::Clock& clock_;
  const PortOpener reopen_;
  const bool configured_;
  std::atomic<bool> closed_ = false;
  ExchangeTurn turn_;  // held for each exchange on the port
  // Guarded by turn_.
  int reopenFailures_ = 0;
  clock::SteadyTime reopenAt_{};
  std::optional<Error> goneWith_;  // why the port went, while it is gone
  mutable std::mutex stateMu_;
  std::shared_ptr<SerialPort> port_;  // guarded by stateMu_; none while gone
  DriverHealth health_;              // guarded by stateMu_
};

// Never fails: without "enabled", without a port, or when the port does not
// open, the unconfigured driver with the reason ("scale.enabled=false", "no
// serial port configured", the opening's failure). The driver opens the
// same path again when its device goes.
Result<std::shared_ptr<Driver>> NewNCI7800FromConfig(const Config& scale, clock::Clock& clock);

}  // namespace qb::scale
