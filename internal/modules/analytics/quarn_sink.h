#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/analytics/queue_file.h"
#include "internal/modules/analytics/sink.h"
#include "internal/modules/analytics/transport.h"

namespace qb::analytics {

// The sink behind every facade: keeps each event in memory and in the queue
// file until the ingest service has accepted it, uploads batches from one
// background loop, backs off after failures and sends what it can at Stop.
// The queue file is read back when the sink is made, so events survive
// restarts. Created, started, stopped; never restarted.
class QuarnSink final : public Sink {
 public:
  static constexpr std::size_t kMaxQueued = 50'000;
  static constexpr std::size_t kBatchSize = 100;
  static constexpr std::size_t kWakeAt = 20;
  static constexpr std::size_t kRewriteAfterDrops = 1'000;
  static constexpr int kStopBatches = 5;
  // A batch answered with the same client error this many times in a row is
  // given up, so that one event the ingest refuses cannot stall the rest.
  static constexpr int kMaxRejections = 10;
  static constexpr clock::Duration kPeriod = std::chrono::seconds(10);
  static constexpr clock::Duration kMaxBackoff = std::chrono::seconds(300);

  // Ends the loop if Stop did not, without uploading.
  ~QuarnSink() override;
  QuarnSink(const QuarnSink&) = delete;
  QuarnSink& operator=(const QuarnSink&) = delete;

  // Queues one event (one line of JSON; anything else is refused with a
  // warning). Never waits for the network; wakes the loop at kWakeAt waiting.
  void Enqueue(std::string_view event) override;
  // Clears the back-off and wakes the loop.
  void TriggerFlush() override;
  void ResetBackoff();
  // Events in memory.
  std::size_t QueueLen() const;

  // Starts the loop; later calls do nothing.
  void Start();
  // Ends the loop and waits for it, then uploads at most kStopBatches
  // batches while `ctx` allows. When `ctx` ends first, an upload the loop
  // still has in flight is cut short too. Nothing is uploaded when the loop
  // never ran.
  void Stop(const Context& ctx);

 private:
  friend std::shared_ptr<QuarnSink> NewQuarnSink(std::string, std::string, std::string, std::shared_ptr<Transport>,
                                                 std::optional<logging::Logger>, std::shared_ptr<clock::Clock>);
  struct Wake;

  QuarnSink(std::string ingest_url, std::string write_key, std::string path, std::shared_ptr<Transport> transport,
            logging::Logger logger, std::shared_ptr<clock::Clock> clock);

  void Load();
  void Signal();
  void Loop();
  void FlushOnce();
  bool FlushBatch(const Context& ctx);
  bool FlushBatchUnguarded(const Context& ctx);
  // Counts a failed upload of the batch whose oldest event is `head`; the
  // batch (through `last`) is dropped after kMaxRejections client errors in
  // a row.
  // True when that dropped the batch.
  bool CountRejectionLocked(std::uint64_t head, std::uint64_t last, const Result<int>& status);
  void RemoveThroughLocked(std::uint64_t last);

  const std::string events_url_;
  const std::string write_key_;
  const QueueFile file_;
  const std::shared_ptr<Transport> transport_;
  const logging::Logger logger_;
  const std::shared_ptr<clock::Clock> clock_;

  mutable std::mutex mu_;  // the fields below and every queue-file operation
  std::deque<QueuedEvent> queue_;
  std::uint64_t next_seq_ = 0;
  std::size_t pending_drops_ = 0;
  int fail_count_ = 0;
  std::optional<clock::SteadyTime> next_attempt_;
  std::uint64_t rejected_head_ = 0;
  int rejections_ = 0;

  // Keeps uploads one at a time, whoever sends them.
  std::mutex upload_mu_;

  std::shared_ptr<Wake> wake_;
  Context loop_ctx_;
  CancelFunc cancel_loop_;
  std::once_flag start_once_;
  std::once_flag stop_once_;
  std::atomic<bool> started_{false};
  std::jthread loop_;
};

// A sink for the ingest base URL (batches go to it followed by "/v1/events")
// and write key, its queue in the file at `path` (in memory only when
// empty), which is read before this returns. Without a transport it posts
// over HTTPS through a 15 s client; without a logger it logs to the
// process's default logger; without a clock, on a real clock of its own.
std::shared_ptr<QuarnSink> NewQuarnSink(std::string ingest_url, std::string write_key, std::string path,
                                        std::shared_ptr<Transport> transport, std::optional<logging::Logger> logger,
                                        std::shared_ptr<clock::Clock> clock);

}  // namespace qb::analytics
