#include "internal/scale/nci7800.h"

#include <array>

#include "internal/scale/nci_frame.h"
#include "internal/scale/unconfigured_driver.h"

namespace qb::scale {
namespace {

constexpr std::string_view kWeightRequest = "W\r";

// Up to and including the first ETX; at the end of input, what came before it.
Result<std::string> ReadReply(SerialPort& port, const Context& ctx) {
  std::string reply;
  std::array<char, 64> chunk{};
  while (true) {
    auto got = port.ReadSome(ctx, chunk);
    if (!got) return Fail(got.error());
    if (*got == 0) return reply;
    reply.append(chunk.data(), *got);
    if (const std::size_t etx = reply.find(kETX); etx != std::string::npos) {
      reply.resize(etx + 1);
      return reply;
    }
  }
}

}  // namespace

NCI7800::NCI7800(std::unique_ptr<SerialPort> port, clock::Clock& clock) : port_(std::move(port)), clock_(clock) {}

Status NCI7800::Close() {
  if (port_) port_->Close();
  return Ok();
}

Result<std::string> NCI7800::exchange(const Context& ctx) {
  std::lock_guard lock(mu_);
  if (!port_) return Fail(ErrNotConfigured);
  // A late reply to an earlier request must not pass for this one's.
  if (Status discarded = port_->DiscardInput(); !discarded) return FailWrap(discarded.error(), "scale write");
  if (Status written = port_->Write(kWeightRequest); !written) return FailWrap(written.error(), "scale write");
  auto [bounded, cancel] = WithTimeout(ctx, kReadTimeout);
  auto reply = ReadReply(*port_, bounded);
  cancel();
  return reply;
}

ReadResult NCI7800::Read(const Context& ctx) {
  auto reply = exchange(ctx);
  if (!reply) return {.reading = {}, .error = reply.error()};
  auto reading = parseNCIFrame(*reply);
  if (!reading) return {.reading = {}, .error = reading.error()};
  reading->Timestamp = clock_.Now();
  if (reading->Status != kStatusStable) return {.reading = std::move(*reading), .error = ErrNotStable};
  return {.reading = std::move(*reading), .error = std::nullopt};
}

Error NCI7800::Stream(const Context& ctx, ReadingQueue& readings) {
  clock::SteadyTime next = clock_.SteadyNow();
  while (true) {
    next = clock::NextTick(next, kStreamPeriod, clock_.SteadyNow());
    if (Status slept = clock_.SleepUntil(ctx, next); !slept) return slept.error();
    ReadResult read = Read(ctx);
    if (read.HasReading()) {
      readings.TryPush(read.reading);
    } else if (read.error->Is(ErrNotConfigured)) {
      return *read.error;
    }
  }
}

Status NCI7800::Tare() { return Fail("scale: tare not supported by this scale"); }

Status NCI7800::Zero() {
  std::lock_guard lock(mu_);
  if (!port_) return Fail(ErrNotConfigured);
  return port_->Write(std::string_view(&kENQ, 1));
}

Result<std::shared_ptr<Driver>> NewNCI7800FromConfig(const Config& scale, clock::Clock& clock) {
  if (!scale.Enabled) return std::make_shared<UnconfiguredDriver>("scale.enabled=false");
  if (scale.Port.empty()) return std::make_shared<UnconfiguredDriver>("no serial port configured");
  auto port = openSerialPort(scale.Port, scale.Baud);
  if (!port) return std::make_shared<UnconfiguredDriver>(port.error().Message());
  return std::make_shared<NCI7800>(std::move(*port), clock);
}

}  // namespace qb::scale
