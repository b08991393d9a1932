#include "internal/modules/analytics/quarn_sink.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "internal/clock/backoff.h"
#include "internal/clock/real_clock.h"
#include "internal/httpx/client.h"
#include "internal/timetext/timetext.h"

namespace qb::analytics {
namespace {

// 2 s after the first failure, doubling, at most kMaxBackoff.
constexpr clock::Backoff kFlushBackoff{.Base = std::chrono::seconds(2), .Cap = QuarnSink::kMaxBackoff};

// Client errors that say the batch itself is refused. 408 and 429 only ask
// to come back later, and 401, 403 and 404 speak of the write key or the
// address (a rotated key, a moved endpoint): the events are kept for when
// that is put right.
bool IsRejection(const Result<int>& status) {
  if (!status || *status < 400 || *status >= 500) return false;
  switch (*status) {
    case 401: case 403: case 404: case 408: case 429: return false;
    default: return true;
  }
}

// The queue file and the upload body hold one event a line, so an event
// must be JSON without a line break of its own.
bool IsOneLineJson(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos && nlohmann::json::accept(text);
}

}  // namespace

// The loop's wake-up sources. Shared with the tick timer's callback, which
// may run on the clock's thread after the sink is gone.
struct QuarnSink::Wake {
  std::mutex mu;
  std::condition_variable cv;
  bool signal = false;  // at most one pending; further ones are dropped
  bool tick = false;
  bool stop = false;
  bool done = false;

  void Set(bool Wake::*flag) {
    {
      std::lock_guard lock(mu);
      this->*flag = true;
    }
    cv.notify_all();
  }
};

QuarnSink::QuarnSink(std::string ingest_url, std::string write_key, std::string path,
                     std::shared_ptr<Transport> transport, logging::Logger logger,
                     std::shared_ptr<clock::Clock> clock)
    : events_url_(std::move(ingest_url) + "/v1/events"),
      write_key_(std::move(write_key)),
      file_(std::move(path), logger),
      transport_(std::move(transport)),
      logger_(std::move(logger)),
      clock_(std::move(clock)),
      wake_(std::make_shared<Wake>()),
      loop_ctx_(Context::Background()) {
  std::tie(loop_ctx_, cancel_loop_) = WithCancel(Context::Background());
}

QuarnSink::~QuarnSink() {
  wake_->Set(&Wake::stop);
  cancel_loop_();
  if (loop_.joinable()) loop_.join();
}

std::shared_ptr<QuarnSink> NewQuarnSink(std::string ingest_url, std::string write_key, std::string path,
                                        std::shared_ptr<Transport> transport, std::optional<logging::Logger> logger,
                                        std::shared_ptr<clock::Clock> clock) {
  if (!transport) transport = NewHttpTransport(httpx::NewClient());
  if (!clock) clock = std::make_shared<clock::RealClock>();
  std::shared_ptr<QuarnSink> sink(new QuarnSink(std::move(ingest_url), std::move(write_key), std::move(path),
                                                std::move(transport), logger ? *logger : logging::Default(),
                                                std::move(clock)));
  sink->Load();
  return sink;
}

void QuarnSink::Load() {
  std::size_t count = 0;
  {
    std::lock_guard lock(mu_);
    for (auto& line : file_.Load()) queue_.push_back({++next_seq_, std::move(line)});
    // The file keeps the older ones until its next rewrite.
    while (queue_.size() > kMaxQueued) queue_.pop_front();
    count = queue_.size();
  }
  if (count > 0) logger_.Info("analytics queue reloaded", {{"count", count}});
}

void QuarnSink::Enqueue(std::string_view event) {
  if (event.empty()) return;
  if (!IsOneLineJson(event)) {
    logger_.Warn("analytics: event is not one line of JSON, ignored", {{"bytes", event.size()}});
    return;
  }
  std::size_t dropped = 0;
  std::size_t waiting = 0;
  {
    std::lock_guard lock(mu_);
    queue_.push_back({++next_seq_, std::string(event)});
    for (; queue_.size() > kMaxQueued; ++dropped) queue_.pop_front();
    file_.Append(event);
    if (dropped > 0) {
      pending_drops_ += dropped;
      if (pending_drops_ >= kRewriteAfterDrops && file_.Rewrite(queue_)) pending_drops_ = 0;
    }
    waiting = queue_.size();
  }
  if (dropped > 0) {
    logger_.Warn("analytics queue full, dropped oldest", {{"dropped", dropped}, {"cap", kMaxQueued}});
  }
  if (waiting >= kWakeAt) Signal();
}

void QuarnSink::TriggerFlush() {
  ResetBackoff();
  Signal();
}

void QuarnSink::ResetBackoff() {
  std::lock_guard lock(mu_);
  fail_count_ = 0;
  next_attempt_.reset();
}

std::size_t QuarnSink::QueueLen() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

void QuarnSink::Signal() { wake_->Set(&Wake::signal); }

void QuarnSink::Start() {
  std::call_once(start_once_, [this] {
    started_ = true;
    loop_ = std::jthread([this] { Loop(); });
  });
}

void QuarnSink::Stop(const Context& ctx) {
  std::call_once(stop_once_, [this] { wake_->Set(&Wake::stop); });
  if (!started_) return;
  {
    // The loop's own uploads are bounded by the client's time-out only; the
    // caller's deadline must bound them as well.
    auto cut = ctx.OnDone([cancel = cancel_loop_] { cancel(); });
    std::unique_lock lock(wake_->mu);
    wake_->cv.wait(lock, [this] { return wake_->done; });
  }
  for (int i = 0; i < kStopBatches; ++i) {
    if (ctx.Done() || QueueLen() == 0) break;
    if (!FlushBatch(ctx)) break;
  }
}

void QuarnSink::Loop() {
  clock::SteadyTime next_tick = clock_->SteadyNow() + kPeriod;
  auto arm = [&] {
    return clock_->AtFunc(next_tick, [wake = wake_] { wake->Set(&Wake::tick); });
  };
  clock::Timer timer = arm();
  std::unique_lock lock(wake_->mu);
  while (true) {
    wake_->cv.wait(lock, [this] { return wake_->stop || wake_->signal || wake_->tick; });
    if (wake_->stop) break;
    // One batch per wake-up; a signal goes first and a tick then waits for
    // the next round.
    bool tick = !wake_->signal;
    (tick ? wake_->tick : wake_->signal) = false;
    lock.unlock();
    FlushOnce();
    if (tick) {
      // The next tick keeps the phase; ticks missed while busy are not made up.
      auto now = clock_->SteadyNow();
      do {
        next_tick += kPeriod;
      } while (next_tick <= now);
      timer = arm();
    }
    lock.lock();
  }
  lock.unlock();
  timer.StopAndWait();
  wake_->Set(&Wake::done);
}

void QuarnSink::FlushOnce() {
  {
    std::lock_guard lock(mu_);
    if (next_attempt_ && clock_->SteadyNow() < *next_attempt_) return;
  }
  FlushBatch(loop_ctx_);
}

bool QuarnSink::FlushBatch(const Context& ctx) {
  std::lock_guard upload(upload_mu_);
  try {
    return FlushBatchUnguarded(ctx);
  } catch (const std::exception& e) {
    logger_.Error("analytics flush panic recovered", {{"panic", e.what()}});
  } catch (...) {
    logger_.Error("analytics flush panic recovered", {{"panic", "unknown exception"}});
  }
  return false;
}

bool QuarnSink::FlushBatchUnguarded(const Context& ctx) {
  std::uint64_t head = 0;
  std::uint64_t last = 0;
  std::size_t count = 0;
  std::string body = R"({"batch":[)";
  {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return true;
    count = std::min(kBatchSize, queue_.size());
    head = queue_.front().seq;
    last = queue_[count - 1].seq;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) body += ',';
      body += queue_[i].data;
    }
  }
  body += fmt::format(R"(],"sent_at":"{}"}})", timetext::FormatRFC3339Millis(clock_->Now()));

  auto status = transport_->Post(ctx, events_url_, write_key_, body);
  if (status && *status >= 200 && *status <= 299) {
    std::size_t remaining = 0;
    {
      std::lock_guard lock(mu_);
      RemoveThroughLocked(last);
      fail_count_ = 0;
      next_attempt_.reset();
      rejections_ = 0;
      remaining = queue_.size();
    }
    logger_.Debug("analytics flushed", {{"count", count}, {"remaining", remaining}});
    return true;
  }

  int attempt = 0;
  clock::Duration backoff{};
  bool dropped = false;
  {
    std::lock_guard lock(mu_);
    attempt = ++fail_count_;
    backoff = kFlushBackoff.After(attempt);
    next_attempt_ = clock_->SteadyNow() + backoff;
    dropped = CountRejectionLocked(head, last, status);
  }
  logger_.Warn("analytics flush failed, backing off",
               {{"status", status ? *status : 0},
                {"error", status ? logging::Value{} : logging::Value{status.error().Message()}},
                {"attempt", attempt},
                {"retry_in", fmt::format("{}s", std::chrono::duration_cast<std::chrono::seconds>(backoff).count())}});
  if (dropped) {
    logger_.Error("analytics batch dropped after repeated rejection",
                  {{"status", *status}, {"count", count}, {"attempts", kMaxRejections}});
  }
  return false;
}

bool QuarnSink::CountRejectionLocked(std::uint64_t head, std::uint64_t last, const Result<int>& status) {
  if (!IsRejection(status)) {
    rejections_ = 0;
    return false;
  }
  rejections_ = rejected_head_ == head ? rejections_ + 1 : 1;
  rejected_head_ = head;
  if (rejections_ < kMaxRejections) return false;
  rejections_ = 0;
  RemoveThroughLocked(last);
  return true;
}

void QuarnSink::RemoveThroughLocked(std::uint64_t last) {
  // By sequence number, not position: the cap may have dropped some of the
  // batch's events while it was in flight, and new ones queue behind it.
  while (!queue_.empty() && queue_.front().seq <= last) queue_.pop_front();
  if (file_.Rewrite(queue_)) pending_drops_ = 0;
}

}  // namespace qb::analytics
