#include "internal/modules/telemetry/reporter.h"

#include <mutex>

namespace qb::telemetry {

namespace {

struct Slot {
  std::mutex mu;
  std::shared_ptr<SentryClient> client;
};

Slot& TheSlot() {
  static Slot* slot = new Slot;  // never destroyed, see the header
  return *slot;
}

}  // namespace

void InstallClient(std::shared_ptr<SentryClient> client) {
  std::shared_ptr<SentryClient> previous;
  {
    std::lock_guard lock(TheSlot().mu);
    previous = std::exchange(TheSlot().client, std::move(client));
  }
  // `previous` ends its sender here, outside the lock.
}

std::shared_ptr<SentryClient> InstalledClient() {
  std::lock_guard lock(TheSlot().mu);
  return TheSlot().client;
}

void Report(Event event) {
  if (auto client = InstalledClient()) client->Capture(std::move(event));
}

bool FlushReports(std::chrono::milliseconds timeout) {
  auto client = InstalledClient();
  return !client || client->Flush(timeout);
}

}  // namespace qb::telemetry
