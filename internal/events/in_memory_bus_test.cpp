/*
 * Drives InMemoryBus through its public calls: the tests subscribe handlers, start the bus,
 * publish, stop it and then compare what the handlers recorded. Arrivals doubles as a counter and
 * a gate, so a test can hold workers at a known point instead of sleeping. Trace and the
 * mutex-guarded locals collect results from worker threads. Plain locals are read without a lock
 * only after Stop, which relies on Stop returning once the workers have finished. Tests that check
 * log output pass a RecordingHandler, and the others discard the log.
 */
#include "internal/events/in_memory_bus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::events {
namespace {

using ::testing::ElementsAre;
using testsupport::AttrOf;
using testsupport::RecordingHandler;

// Counts arrivals from handlers. The wait gives up after a long time only so
// that a broken bus fails the test instead of hanging it.
class Arrivals {
 public:
  void Add() {
    {
      std::lock_guard lock(mu_);
      ++count_;
    }
    // Wakes all waiters, since several handlers can wait on one gate; waking a single one would
    // leave the others held until their time runs out.
    cv_.notify_all();
  }
  // True at once if the count was reached before the call. The count never goes down, so a gate
  // opened once stays open for late waiters.
  bool WaitFor(int count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

// A list appended to from handlers on any worker.
class Trace {
 public:
  void Add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  // Hands out a copy made under the lock, so the caller can compare it while handlers may still be
  // adding.
  std::vector<std::string> Entries() {
    std::lock_guard lock(mu_);
    return entries_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

struct PrintedJob {
  int id;
};

TEST(InMemoryBusTest, HandlersOfOneEventRunInSubscriptionOrderOnOneWorker) {
  // Four workers, so that handlers of one event spread over several would show up as differing
  // thread ids.
  InMemoryBus bus(4, 10, logging::Discard());
  std::mutex mu;
  std::vector<std::pair<int, std::thread::id>> calls;
  std::vector<int> job_ids;
  bool other_called = false;
  for (int i = 1; i <= 3; ++i) {
    // `i` is captured by value because the loop variable has ended by the time a worker runs the
    // handler.
    bus.Subscribe("print.job.printed", [&, i](const Context&, const Event& event) -> Status {
      std::lock_guard lock(mu);
      calls.emplace_back(i, std::this_thread::get_id());
      const PrintedJob* job = event.As<PrintedJob>();
      // -1 stands for a payload that did not come back as a PrintedJob, so a mismatch shows in the
      // list instead of dereferencing null.
      job_ids.push_back(job ? job->id : -1);
      EXPECT_EQ(event.As<int>(), nullptr);
      return Ok();
    });
  }
  bus.Subscribe("print.job.failed", [&](const Context&, const Event&) -> Status {
    std::lock_guard lock(mu);
    other_called = true;
    return Ok();
  });

  ASSERT_TRUE(bus.Start());
  // A topic without subscribers is no error for the publisher.
  EXPECT_TRUE(bus.Publish(Context::Background(), {"nobody.listens", {}}));
  EXPECT_TRUE(bus.Publish(Context::Background(), {"print.job.printed", PrintedJob{42}}));
  bus.Stop();

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, 1);
  EXPECT_EQ(calls[1].first, 2);
  EXPECT_EQ(calls[2].first, 3);
  EXPECT_EQ(calls[1].second, calls[0].second);
  EXPECT_EQ(calls[2].second, calls[0].second);
  // Handlers run on a worker, not on the thread that stops the bus.
  EXPECT_NE(calls[0].second, std::this_thread::get_id());
  EXPECT_THAT(job_ids, ElementsAre(42, 42, 42));
  EXPECT_FALSE(other_called);
}

TEST(InMemoryBusTest, DifferentEventsRunInParallelOnDifferentWorkers) {
  InMemoryBus bus(2, 10, logging::Discard());
  Arrivals arrivals;
  std::mutex mu;
  std::vector<std::thread::id> threads;
  std::vector<bool> saw_both;
  // Each handler waits for the other event's handler: only two workers
  // running at once get both through.
  bus.Subscribe("connect.job.received", [&](const Context&, const Event&) -> Status {
    arrivals.Add();
    bool both = arrivals.WaitFor(2);
    // Locked only after the wait: a lock held from the start of the handler would keep the second
    // one from getting to its own arrival.
    std::lock_guard lock(mu);
    threads.push_back(std::this_thread::get_id());
    saw_both.push_back(both);
    return Ok();
  });
  ASSERT_TRUE(bus.Start());
  ASSERT_TRUE(bus.Publish(Context::Background(), {"connect.job.received", {}}));
  ASSERT_TRUE(bus.Publish(Context::Background(), {"connect.job.received", {}}));
  bus.Stop();

  EXPECT_THAT(saw_both, ElementsAre(true, true));
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0], threads[1]);
}

TEST(InMemoryBusTest, FullQueueDropsTheEventAndNamesItsTopic) {
  struct Case {
    // The want_ fields are the values in force after the constructor: 0 workers and capacity -5
    // become 8 and 100, while 3 and 2 are kept.
    int workers, capacity;
    int want_workers, want_capacity;
  };
  for (const Case& c : {Case{0, -5, 8, 100}, Case{3, 2, 3, 2}}) {
    SCOPED_TRACE(testing::Message() << "workers " << c.workers << ", capacity " << c.capacity);
    auto log = std::make_shared<RecordingHandler>();
    InMemoryBus bus(c.workers, c.capacity, logging::Logger(log));
    // `busy` counts handlers that now occupy a worker; `gate` holds them there until the test lets
    // go.
    Arrivals busy, gate;
    std::atomic<int> queued = 0, dropped = 0;
    bus.Subscribe("block", [&](const Context&, const Event&) -> Status {
      busy.Add();
      gate.WaitFor(1);
      return Ok();
    });
    bus.Subscribe("queued", [&](const Context&, const Event&) -> Status {
      ++queued;
      return Ok();
    });
    bus.Subscribe("print.job.printed", [&](const Context&, const Event&) -> Status {
      ++dropped;
      return Ok();
    });
    ASSERT_TRUE(bus.Start());

    // Every worker held by a blocking handler, the queue empty again.
    for (int i = 1; i <= c.want_workers; ++i) {
      // Published one at a time, each awaited until its handler runs, so it has left the queue
      // before the next goes in. With 3 workers and capacity 2, three at once could overfill the
      // queue.
      ASSERT_TRUE(bus.Publish(Context::Background(), {"block", {}}));
      ASSERT_TRUE(busy.WaitFor(i));
    }
    // No worker is free to take anything, so exactly the capacity fits: 100 events in the first
    // case, 2 in the second. The publish after that must be refused.
    for (int i = 0; i < c.want_capacity; ++i) {
      ASSERT_TRUE(bus.Publish(Context::Background(), {"queued", {}})) << "event " << i;
    }
    Status full = bus.Publish(Context::Background(), {"print.job.printed", {}});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().Message(), "event bus: channel full, dropping event print.job.printed");

    // One arrival frees all the held handlers. It has to come before Stop, which would otherwise
    // sit until their waits give up.
    gate.Add();
    bus.Stop();
    EXPECT_EQ(queued, c.want_capacity);
    EXPECT_EQ(dropped, 0);
    auto records = log->Records();
    // Just the start and stop records: the refused event is reported to its publisher through the
    // returned error and not logged.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "event bus started");
    EXPECT_EQ(records[0].level, logging::Level::kInfo);
    EXPECT_EQ(AttrOf(records[0], "workers"), logging::Value(std::int64_t{c.want_workers}));
    EXPECT_EQ(records[1].message, "event bus stopped");
  }
}

TEST(InMemoryBusTest, WaitingPublishWaitsForRoomAndFailsWhenItsContextEndsOrTheBusStops) {
  // One worker and one slot: a blocking handler plus one queued event leave no room.
  InMemoryBus bus(1, 1, logging::Discard());
  Arrivals busy, gate;
  std::atomic<int> kept = 0;
  bus.Subscribe("block", [&](const Context&, const Event&) -> Status {
    busy.Add();
    gate.WaitFor(1);
    return Ok();
  });
  bus.Subscribe("kept", [&](const Context&, const Event&) -> Status {
    ++kept;
    return Ok();
  });
  ASSERT_TRUE(bus.Start());
  ASSERT_TRUE(bus.Publish(Context::Background(), {"block", {}}));
  ASSERT_TRUE(busy.WaitFor(1));
  ASSERT_TRUE(bus.Publish(Context::Background(), {"kept", {}}));  // the queue is full now

  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread cancelled([&, ctx = ctx] {
    // The first context goes with the event; the last one only bounds the wait for room, so
    // cancelling it ends this call and nothing else.
    Status waited = bus.PublishWaiting(Context::Background(), {"kept", {}}, ctx);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().Message(), "event bus: event kept not queued: context canceled");
  });
  std::atomic<bool> queued = false;
  std::jthread waiting([&] {
    EXPECT_TRUE(bus.PublishWaiting(Context::Background(), {"kept", {}}, Context::Background()));
    queued = true;
  });
  // It doesn't matter whether the thread is already waiting: the queue stays full until the gate
  // opens, so this publish can only end by its context.
  cancel();
  cancelled.join();
  EXPECT_FALSE(queued) << "no room while the worker is held";
  // The worker now finishes "block" and takes the queued "kept", which frees the slot for the
  // waiting publish. That thread is joined before Stop, so that stopping cannot cut its wait
  // short.
  gate.Add();
  waiting.join();
  bus.Stop();
  // The event queued first and the one that waited; the cancelled one never reached the queue.
  EXPECT_EQ(kept, 2);

  // This context never ends, so it is the stopped bus that makes the call return.
  Status stopped = bus.PublishWaiting(Context::Background(), {"kept", {}}, Context::Background());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), "event bus: event kept not queued: stopped");
}

TEST(InMemoryBusTest, SubscriptionChangesTakeEffectFromTheNextEvent) {
  InMemoryBus bus(1, 10, logging::Discard());
  Trace trace;
  // Makes a handler that writes its name to the trace. The name is copied because the handler
  // outlives this call.
  auto record = [&](std::string name) {
    return [&trace, name](const Context&, const Event&) -> Status {
      trace.Add(name);
      return Ok();
    };
  };
  // Declared ahead of handler "a", which captures it by reference, and filled in before Start, so
  // it is set when the first event arrives.
  UnsubscribeFunc unsubscribe_c;
  bool first = true;
  bus.Subscribe("ui.theme_changed", [&](const Context&, const Event&) -> Status {
    trace.Add("a");
    if (first) {
      // Changing subscriptions from inside a handler must not deadlock.
      unsubscribe_c();
      bus.Subscribe("ui.theme_changed", record("late"));
      first = false;
    }
    return Ok();
  });
  UnsubscribeFunc unsubscribe_b = bus.Subscribe("ui.theme_changed", record("b"));
  unsubscribe_c = bus.Subscribe("ui.theme_changed", record("c"));
  Handler twice = record("d");
  // The same handler subscribed twice counts as two subscriptions and runs twice for each event.
  bus.Subscribe("ui.theme_changed", twice);
  bus.Subscribe("ui.theme_changed", twice);
  unsubscribe_b();
  // A repeated unsubscribe is harmless and takes no other subscription with it.
  unsubscribe_b();

  ASSERT_TRUE(bus.Start());
  // This event runs a, c, d, d: "c" still runs although "a" has just removed it, and "late" does
  // not run yet. The second event runs a, d, d, late.
  ASSERT_TRUE(bus.Publish(Context::Background(), {"ui.theme_changed", {}}));
  ASSERT_TRUE(bus.Publish(Context::Background(), {"ui.theme_changed", {}}));
  bus.Stop();

  // The first event keeps the list it was dispatched with.
  EXPECT_THAT(trace.Entries(), ElementsAre("a", "c", "d", "d", "a", "d", "d", "late"));
}

TEST(InMemoryBusTest, UnsubscribeAfterTheBusIsGoneDoesNothing) {
  // Held by pointer so that the bus can be destroyed while its unsubscribe function lives on.
  auto bus = std::make_unique<InMemoryBus>(1, 1, logging::Discard());
  UnsubscribeFunc unsubscribe = bus->Subscribe("t", [](const Context&, const Event&) { return Ok(); });
  bus.reset();
  unsubscribe();
}

TEST(InMemoryBusTest, FailingAndThrowingHandlersAreLoggedAndTheNextHandlerRuns) {
  auto log = std::make_shared<RecordingHandler>();
  InMemoryBus bus(1, 10, logging::Logger(log));
  bool last_ran = false;
  // Ids count over all topics, so this unrelated subscription takes 1. The ids logged below then
  // differ from a handler's position within its own topic.
  bus.Subscribe("kiosk.order.placed", [](const Context&, const Event&) { return Ok(); });  // id 1
  bus.Subscribe("print.job.failed", [](const Context&, const Event&) -> Status {           // id 2
    return Fail("printer offline");
  });
  bus.Subscribe("print.job.failed", [](const Context&, const Event&) -> Status {  // id 3
    throw std::runtime_error("boom");
  });
  bus.Subscribe("print.job.failed", [](const Context&, const Event&) -> Status {  // id 4
    // Not a std::exception, so there is no what() to log; the record says "unknown exception"
    // instead.
    throw 42;
  });
  bus.Subscribe("print.job.failed", [&](const Context&, const Event&) -> Status {  // id 5
    last_ran = true;
    return Ok();
  });
  ASSERT_TRUE(bus.Start());
  ASSERT_TRUE(bus.Publish(Context::Background(), {"print.job.failed", {}}));
  bus.Stop();

  EXPECT_TRUE(last_ran);
  auto failed = log->WithMessage("event handler error");
  // A returned error and a thrown exception are logged under different messages: one record here,
  // two for the throwing handlers.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, logging::Level::kError);
  EXPECT_EQ(AttrOf(failed[0], "event_type"), logging::Value(std::string("print.job.failed")));
  EXPECT_EQ(AttrOf(failed[0], "handler_id"), logging::Value(std::uint64_t{2}));
  EXPECT_EQ(AttrOf(failed[0], "error"), logging::Value(std::string("printer offline")));

  auto panicked = log->WithMessage("event handler panicked");
  ASSERT_EQ(panicked.size(), 2u);
  EXPECT_EQ(panicked[0].level, logging::Level::kError);
  EXPECT_EQ(AttrOf(panicked[0], "event_type"), logging::Value(std::string("print.job.failed")));
  EXPECT_EQ(AttrOf(panicked[0], "handler_id"), logging::Value(std::uint64_t{3}));
  EXPECT_EQ(AttrOf(panicked[0], "panic"), logging::Value(std::string("boom")));
  EXPECT_EQ(AttrOf(panicked[1], "handler_id"), logging::Value(std::uint64_t{4}));
  EXPECT_EQ(AttrOf(panicked[1], "panic"), logging::Value(std::string("unknown exception")));
}

TEST(InMemoryBusTest, EventsQueuedBeforeStartAreDeliveredByStopAndNoneAfterIt) {
  auto bus = std::make_unique<InMemoryBus>(1, 10, logging::Discard());
  Trace trace;
  bus->Subscribe("tick", [&](const Context& ctx, const Event& event) -> Status {
    // Dereferenced without a check, which holds because each "tick" in this test carries an int.
    int n = *event.As<int>();
    trace.Add(std::to_string(n) + (ctx.Done() ? " canceled" : " running"));
    // The five ticks were queued before Start, so the follow-up lands behind ticks 1 to 4 whether
    // or not Stop has begun by then. Stop must still deliver it.
    if (n == 0) return bus->Publish(Context::Background(), {"followup", {}});
    return Ok();
  });
  bus->Subscribe("followup", [&](const Context&, const Event&) -> Status {
    trace.Add("followup");
    return Ok();
  });
  auto [ctx, cancel] = WithCancel(Context::Background());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(bus->Publish(ctx, {"tick", i}));
  // Handlers get the publisher's context even when it has ended since.
  cancel();
  ASSERT_TRUE(bus->Start());
  bus->Stop();
  const std::vector<std::string> delivered{"0 canceled", "1 canceled", "2 canceled",
                                           "3 canceled", "4 canceled", "followup"};
  EXPECT_EQ(trace.Entries(), delivered);

  // A stopped bus still takes events until its queue is full: 0 to 9 fill the ten slots and the
  // eleventh is refused.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(bus->Publish(Context::Background(), {"tick", i}));
  EXPECT_FALSE(bus->Publish(Context::Background(), {"tick", 10}));
  // Destroying the bus with ten events still queued must not run their handlers, so the trace
  // stays as it was.
  bus.reset();
  EXPECT_EQ(trace.Entries(), delivered);
}

}  // namespace
}  // namespace qb::events
