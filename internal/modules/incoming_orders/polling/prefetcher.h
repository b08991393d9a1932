#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/service/entry_lister.h"

namespace qb::incoming_orders {

// Keeps the list cache warm: page 1 of each status filter is loaded into it
// at start, every 5 minutes and soon after anything suggests the list
// changed, so that the online-order screen shows the last known list at once.
class Prefetcher {
 public:
  // `service`, `cache` and the clock must outlive the prefetcher; without a
  // service, a cache or a store-ID function Run returns at once.
  Prefetcher(entryLister* service, Cache* cache, storeIDFunc storeID, logging::Logger logger,
             std::vector<std::string> filters, std::int64_t pageSize, clock::Clock& clock);

  // Warms at once, then at every 5-minute tick and every trigger that comes
  // 3 s or more after the last warm-up ended, until the context ends.
  void Run(const Context& ctx);
  // Never blocks; a trigger already pending absorbs this one.
  void Trigger() { trigger_.Offer(); }
  // One warm-up; returns at once while another one runs.
  void warm(const Context& ctx);

 private:
  bool ready() const { return service_ != nullptr && cache_ != nullptr && storeID_; }

  entryLister* service_;
  Cache* cache_;
  storeIDFunc storeID_;
  logging::Logger logger_;
  const std::vector<std::string> filters_;
  const std::int64_t pageSize_;
  clock::Clock& clock_;
  clock::Wakeup trigger_;

  std::mutex mu_;  // guards the two fields below
  clock::SteadyTime lastRun_{};  // when the last warm-up ended; zero before
  bool inFlight_ = false;
};

}  // namespace qb::incoming_orders
