#include "internal/scale/nci7800.h"

#include <fmt/format.h>

#include <array>

#include "internal/scale/nci_frame.h"
#include "internal/scale/unconfigured_driver.h"

namespace qb::scale {
namespace {

constexpr std::string_view kWeightRequest = "W\r";

struct Reply {
  std::string bytes;
  bool inputEnded = false;  // the device hung up before an ETX came
};

// Up to and including the first ETX; at the end of input, what came before it.
Result<Reply> ReadReply(SerialPort& port, const Context& ctx) {
  Reply reply;
  std::array<char, 64> chunk{};
  while (true) {
    auto got = port.ReadSome(ctx, chunk);
    if (!got) return Fail(got.error());
    if (*got == 0) {
      reply.inputEnded = true;
      return reply;
    }
    reply.bytes.append(chunk.data(), *got);
    if (const std::size_t etx = reply.bytes.find(kETX); etx != std::string::npos) {
      reply.bytes.resize(etx + 1);
      return reply;
    }
  }
}

// A failure that says nothing of the scale: the caller's own end, or no turn.
bool NotTheScales(const Error& failed) {
  return failed.Is(ErrScaleBusy) || failed.Is(ErrCanceled) || failed.Is(ErrPortClosed);
}

}  // namespace

NCI7800::NCI7800(std::unique_ptr<SerialPort> port, clock::Clock& clock, PortOpener reopen)
    : clock_(clock), reopen_(std::move(reopen)), configured_(port != nullptr), port_(std::move(port)) {}

Status NCI7800::Close() {
  closed_ = true;
  std::lock_guard lock(stateMu_);
  if (port_) port_->Close();
  return Ok();
}

Result<std::shared_ptr<SerialPort>> NCI7800::portForTurn() {
  if (closed_) return Fail(ErrPortClosed);
  {
    std::lock_guard lock(stateMu_);
    if (port_) return port_;
  }
  if (!configured_) return Fail(ErrNotConfigured);
  const clock::SteadyTime now = clock_.SteadyNow();
  if (!reopen_ || now < reopenAt_) return Fail(*goneWith_);
  auto opened = reopen_();
  if (!opened) {
    // The first wait came when the device went; each failure doubles it.
    reopenAt_ = now + kReopen.After(++reopenFailures_ + 1);
    goneWith_ = ErrPortGone.Retexted(
        fmt::format("{}: opening it again failed: {}", ErrPortGone.Message(), opened.error().Message()));
    return Fail(*goneWith_);
  }
  std::shared_ptr<SerialPort> port = std::move(*opened);
  std::lock_guard lock(stateMu_);
  // A Close that came meanwhile must not leave this port open.
  if (closed_) {
    port->Close();
    return Fail(ErrPortClosed);
  }
  reopenFailures_ = 0;
  goneWith_.reset();
  port_ = port;
  return port;
}

void NCI7800::portGone(const std::shared_ptr<SerialPort>& port) {
  port->Close();
  {
    std::lock_guard lock(stateMu_);
    if (port_ == port) port_.reset();
  }
  goneWith_ = ErrPortGone;
  reopenFailures_ = 0;
  reopenAt_ = clock_.SteadyNow() + kReopen.After(1);
}

Result<std::string> NCI7800::exchange(const Context& ctx) {
  // The turn is waited for no longer than the caller may wait, and a caller
  // whose time is up by then sends nothing.
  if (!turn_.lock(ctx)) {
    const std::optional<Error> ended = ctx.Err();
    return Fail(ended && !ended->Is(ErrDeadlineExceeded) ? *ended : ErrScaleBusy);
  }
  std::lock_guard turn(turn_, std::adopt_lock);
  auto port = portForTurn();
  if (!port) return Fail(port.error());
  auto failed = [&](const Error& error) {
    if (error.Is(ErrPortGone)) portGone(*port);
    return Fail(error);
  };
  // A late reply to an earlier request must not pass for this one's.
  if (Status discarded = (*port)->DiscardInput(); !discarded) return failed(Wrap(discarded.error(), "scale write"));
  if (Status written = (*port)->Write(kWeightRequest); !written) return failed(Wrap(written.error(), "scale write"));
  auto [bounded, cancel] = WithTimeout(ctx, kReadTimeout);
  auto reply = ReadReply(**port, bounded);
  cancel();
  if (!reply) return failed(reply.error());
  if (reply->inputEnded) portGone(*port);
  return std::move(reply->bytes);
}

ReadResult NCI7800::Read(const Context& ctx) {
  ReadResult read = [&]() -> ReadResult {
    auto reply = exchange(ctx);
    if (!reply) return {.reading = {}, .error = reply.error()};
    auto reading = parseNCIFrame(*reply);
    if (!reading) return {.reading = {}, .error = reading.error()};
    reading->Timestamp = clock_.Now();
    if (reading->Status != kStatusStable) return {.reading = std::move(*reading), .error = ErrNotStable};
    return {.reading = std::move(*reading), .error = std::nullopt};
  }();
  record(read);
  return read;
}

void NCI7800::record(const ReadResult& read) {
  std::lock_guard lock(stateMu_);
  if (read.HasReading()) {
    health_ = {.LastError = std::nullopt, .LastReading = read.reading.Timestamp};
  } else if (!NotTheScales(*read.error)) {
    health_.LastError = read.error;
  }
}

DriverHealth NCI7800::Health() const {
  std::lock_guard lock(stateMu_);
  return health_;
}

Error NCI7800::Stream(const Context& ctx, ReadingQueue& readings) {
  clock::SteadyTime next = clock_.SteadyNow();
  int failures = 0;
  while (true) {
    next = clock::NextTick(next, kStreamPeriod, clock_.SteadyNow());
    if (Status slept = clock_.SleepUntil(ctx, next); !slept) return slept.error();
    ReadResult read = Read(ctx);
    if (read.HasReading()) {
      failures = 0;
      readings.TryPush(read.reading);
      continue;
    }
    if (auto ended = ctx.Err()) return *ended;
    // A scale that is gone for good, or keeps failing, ends the stream, so
    // that its client knows and comes back.
    if (read.error->Is(ErrNotConfigured) || read.error->Is(ErrPortClosed)) return *read.error;
    if (++failures == kStreamFailures) return *read.error;
  }
}

Status NCI7800::Tare() { return Fail("scale: tare not supported by this scale"); }

Status NCI7800::Zero() {
  std::lock_guard turn(turn_);
  auto port = portForTurn();
  if (!port) return Fail(port.error());
  Status sent = (*port)->Write(std::string_view(&kENQ, 1));
  if (!sent && sent.error().Is(ErrPortGone)) portGone(*port);
  return sent;
}

Result<std::shared_ptr<Driver>> NewNCI7800FromConfig(const Config& scale, clock::Clock& clock) {
  if (!scale.Enabled) return std::make_shared<UnconfiguredDriver>("scale.enabled=false");
  if (scale.Port.empty()) return std::make_shared<UnconfiguredDriver>("no serial port configured");
  auto port = openSerialPort(scale.Port, scale.Baud);
  if (!port) return std::make_shared<UnconfiguredDriver>(port.error().Message());
  return std::make_shared<NCI7800>(std::move(*port), clock,
                                   [path = scale.Port, baud = scale.Baud] { return openSerialPort(path, baud); });
}

}  // namespace qb::scale
