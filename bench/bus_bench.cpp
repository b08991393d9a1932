// Publish-to-handler throughput of the event bus beside a plain
// mutex-and-condition-variable queue with the same number of workers, so the
// bus's own cost (context, subscription lookup, handler list) shows up as the
// difference between the two.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/events/in_memory_bus.h"

namespace {

using qb::Context;
using qb::events::Event;

constexpr int kBatch = 1000;
// Room for a whole batch, so neither side ever drops and both measure delivery.
constexpr int kCapacity = 1024;
constexpr const char* kTopic = "printer.status.changed";

struct PrinterStatus {
  int printer_id;
  bool online;
};

// Counts handled events and lets the benchmark wait for a batch.
class Completion {
 public:
  void Handled() {
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == target_.load(std::memory_order_acquire)) {
      done_.notify_one();
    }
  }
  void Expect(std::int64_t total) { target_.store(total, std::memory_order_release); }
  void Wait(std::int64_t total) {
    for (std::int64_t seen = done_.load(std::memory_order_acquire); seen < total;
         seen = done_.load(std::memory_order_acquire)) {
      done_.wait(seen, std::memory_order_acquire);
    }
  }

 private:
  std::atomic<std::int64_t> done_ = 0;
  std::atomic<std::int64_t> target_ = 0;
};

// The baseline: a bounded deque under one mutex, one condition variable, and
// workers that call the handler directly.
class PlainQueue {
 public:
  PlainQueue(int workers, Completion& completion) : completion_(completion) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~PlainQueue() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    ready_.notify_all();
  }

  bool TryPush(Event event) {
    {
      std::lock_guard lock(mu_);
      if (queue_.size() == kCapacity) return false;
      queue_.push_back(std::move(event));
    }
    ready_.notify_one();
    return true;
  }

 private:
  void Work() {
    for (;;) {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;
      Event event = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      benchmark::DoNotOptimize(event.As<PrinterStatus>());
      completion_.Handled();
    }
  }

  Completion& completion_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Event> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the queue goes
};

template <typename Publish>
void RunBatches(benchmark::State& state, Completion& completion, Publish publish) {
  std::int64_t total = 0;
  for (auto _ : state) {
    total += kBatch;
    completion.Expect(total);
    for (int i = 0; i < kBatch; ++i) {
      if (!publish(Event{kTopic, PrinterStatus{i, true}})) {
        // The batch can never complete; waiting for it would hang.
        state.SkipWithError("event dropped");
        return;
      }
    }
    completion.Wait(total);
  }
  state.SetItemsProcessed(total);
}

void BM_PlainQueue(benchmark::State& state) {
  Completion completion;
  PlainQueue queue(static_cast<int>(state.range(0)), completion);
  RunBatches(state, completion, [&](Event event) { return queue.TryPush(std::move(event)); });
}

void BM_InMemoryBus(benchmark::State& state) {
  Completion completion;
  qb::events::InMemoryBus bus(static_cast<int>(state.range(0)), kCapacity, qb::logging::Discard());
  bus.Subscribe(kTopic, [&](const Context&, const Event& event) -> qb::Status {
    benchmark::DoNotOptimize(event.As<PrinterStatus>());
    completion.Handled();
    return qb::Ok();
  });
  (void)bus.Start();
  const Context ctx = Context::Background();
  RunBatches(state, completion, [&](Event event) { return bus.Publish(ctx, std::move(event)).has_value(); });
  bus.Stop();
}

BENCHMARK(BM_PlainQueue)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_InMemoryBus)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
