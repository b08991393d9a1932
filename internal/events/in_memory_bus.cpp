#include "internal/events/in_memory_bus.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace qb::events {

namespace {

struct HandlerEntry {
  std::uint64_t id;
  Handler handler;
};

// Lists are never changed in place: a change installs a new list, so a
// dispatch keeps the list it took while subscriptions move on.
using HandlerList = std::shared_ptr<const std::vector<HandlerEntry>>;

}  // namespace

// The subscriptions, shared with the unsubscribe functions so that one called
// after the bus is gone finds nothing rather than freed memory.
class InMemoryBus::Registry {
 public:
  // IDs are shared by all topics and start at 1.
  std::uint64_t Add(const std::string& topic, Handler handler) {
    std::unique_lock lock(mu_);
    HandlerList& list = handlers_[topic];
    auto next = list ? std::make_shared<std::vector<HandlerEntry>>(*list)
                     : std::make_shared<std::vector<HandlerEntry>>();
    next->push_back({++next_id_, std::move(handler)});
    list = std::move(next);
    generation_.fetch_add(1, std::memory_order_release);
    return next_id_;
  }

  // An emptied topic keeps its empty list.
  void Remove(const std::string& topic, std::uint64_t id) {
    std::unique_lock lock(mu_);
    auto found = handlers_.find(topic);
    if (found == handlers_.end()) return;
    HandlerList& list = found->second;
    auto next = std::make_shared<std::vector<HandlerEntry>>();
    next->reserve(list->size());
    for (const HandlerEntry& entry : *list) {
      if (entry.id != id) next->push_back(entry);
    }
    if (next->size() != list->size()) {
      list = std::move(next);
      generation_.fetch_add(1, std::memory_order_release);
    }
  }

  // Changes with every subscription change; workers keep their own copies of
  // the lists while it stays the same, so dispatching shares no lock and no
  // reference count between workers.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  HandlerList Snapshot(const std::string& topic) const {
    std::shared_lock lock(mu_);
    auto found = handlers_.find(topic);
    return found == handlers_.end() ? nullptr : found->second;
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, HandlerList> handlers_;
  std::uint64_t next_id_ = 0;
  std::atomic<std::uint64_t> generation_{0};
};

// One worker's copies of the handler lists, valid for one generation.
struct InMemoryBus::WorkerCache {
  std::uint64_t generation = ~std::uint64_t{0};
  std::unordered_map<std::string, HandlerList> lists;

  const HandlerList& Lookup(const Registry& registry, const std::string& topic) {
    std::uint64_t current = registry.Generation();
    if (current != generation) {
      lists.clear();
      generation = current;
    }
    auto found = lists.find(topic);
    if (found == lists.end()) found = lists.emplace(topic, registry.Snapshot(topic)).first;
    return found->second;
  }
};

InMemoryBus::InMemoryBus(int workers, int capacity, logging::Logger logger)
    : registry_(std::make_shared<Registry>()),
      queue_(static_cast<std::size_t>(capacity < 1 ? kDefaultCapacity : capacity)),
      workers_(workers < 1 ? kDefaultWorkers : workers),
      logger_(std::move(logger)) {}

InMemoryBus::~InMemoryBus() { EndWorkers(); }

Status InMemoryBus::Publish(const Context& ctx, Event event) {
  Envelope envelope{ctx, std::move(event)};
  if (!queue_.TryPush(std::move(envelope))) {
    return Fail(fmt::format("event bus: channel full, dropping event {}", envelope.event.Type));
  }
  return Ok();
}

Status InMemoryBus::PublishWaiting(const Context& ctx, Event event, const Context& waiting) {
  std::string type = event.Type;
  if (Status queued = queue_.Push(waiting, Envelope{ctx, std::move(event)}); !queued) {
    return std::unexpected(Wrap(queued.error(), fmt::format("event bus: event {} not queued", type)));
  }
  return Ok();
}

Status InMemoryBus::Start() {
  for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
  logger_.Info("event bus started", {{"workers", workers_}});
  return Ok();
}

void InMemoryBus::Stop() {
  EndWorkers();
  logger_.Info("event bus stopped");
}

void InMemoryBus::EndWorkers() {
  queue_.Release();
  for (std::jthread& thread : threads_) thread.join();
  threads_.clear();
}

UnsubscribeFunc InMemoryBus::Subscribe(std::string topic, Handler handler) {
  std::uint64_t id = registry_->Add(topic, std::move(handler));
  return [registry = std::weak_ptr<Registry>(registry_), topic = std::move(topic), id] {
    if (auto alive = registry.lock()) alive->Remove(topic, id);
  };
}

void InMemoryBus::Work() {
  WorkerCache cache;
  while (std::optional<Envelope> envelope = queue_.Pop()) Dispatch(*envelope, cache);
}

void InMemoryBus::Dispatch(const Envelope& envelope, WorkerCache& cache) const {
  const HandlerList& handlers = cache.Lookup(*registry_, envelope.event.Type);
  if (!handlers) return;
  for (const HandlerEntry& entry : *handlers) {
    // An exception escaping a worker would end the process; it is logged like
    // a failed handler and the next handler still runs.
    try {
      Status status = entry.handler(envelope.ctx, envelope.event);
      if (!status) {
        logger_.Error("event handler error", {{"event_type", envelope.event.Type},
                                              {"handler_id", entry.id},
                                              {"error", status.error()}});
      }
    } catch (const std::exception& e) {
      logger_.Error("event handler panicked",
                    {{"event_type", envelope.event.Type}, {"handler_id", entry.id}, {"panic", e.what()}});
    } catch (...) {
      logger_.Error("event handler panicked", {{"event_type", envelope.event.Type},
                                               {"handler_id", entry.id},
                                               {"panic", "unknown exception"}});
    }
  }
}

std::shared_ptr<InMemoryBus> NewInMemoryBus(int workers, int capacity, logging::Logger logger) {
  return std::make_shared<InMemoryBus>(workers, capacity, std::move(logger));
}

}  // namespace qb::events
