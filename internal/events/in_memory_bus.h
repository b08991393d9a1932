#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/bus.h"
#include "internal/events/envelope_queue.h"
#include "internal/logging/logger.h"

namespace qb::events {

// The bus in memory: a bounded queue drained by a fixed set of worker
// threads. Each event is handled by one worker, its handlers one after another
// in subscription order; different events run in parallel on different
// workers, so with several workers there is no order between events. Handlers
// may publish, subscribe and unsubscribe: no lock is held while they run.
//
// Lifecycle: created (events queue up) -> Start -> Stop (queued events are
// delivered, workers end). After Stop, Publish still accepts events while
// there is room, but nothing delivers them. There is no restart.
class InMemoryBus final : public Bus {
 public:
  // Used for a worker count or capacity below 1: no workers would never
  // deliver, no room would drop every event.
  static constexpr int kDefaultWorkers = 8;
  static constexpr int kDefaultCapacity = 100;

  InMemoryBus(int workers, int capacity, logging::Logger logger);
  // Ends the workers like Stop (without logging) if Stop was not called.
  ~InMemoryBus() override;
  InMemoryBus(const InMemoryBus&) = delete;
  InMemoryBus& operator=(const InMemoryBus&) = delete;

  [[nodiscard]] Status Publish(const Context& ctx, Event event) override;
  // Not from a handler: with every worker waiting there, nothing makes room.
  [[nodiscard]] Status PublishWaiting(const Context& ctx, Event event, const Context& waiting) override;
  // Starts the workers; never fails. Called once: a second call starts a
  // second set of workers.
  [[nodiscard]] Status Start() override;
  // Waits, without a time limit, until the queued events have been handled.
  // Must not be called from a handler.
  void Stop() override;
  // The unsubscribe function stays safe to call after the bus is gone.
  UnsubscribeFunc Subscribe(std::string topic, Handler handler) override;

 private:
  class Registry;
  struct WorkerCache;

  void Work();
  void Dispatch(const Envelope& envelope, WorkerCache& cache) const;
  void EndWorkers();

  std::shared_ptr<Registry> registry_;
  EnvelopeQueue queue_;
  int workers_;
  logging::Logger logger_;
  std::vector<std::jthread> threads_;
};

// The bus with `workers` workers and room for `capacity` queued events.
std::shared_ptr<InMemoryBus> NewInMemoryBus(int workers, int capacity, logging::Logger logger);

}  // namespace qb::events
