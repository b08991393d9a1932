#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "internal/base/error.h"

namespace qb {

// The errors a context ends with.
extern const Error ErrCanceled;          // "context canceled"
extern const Error ErrDeadlineExceeded;  // "context deadline exceeded"

namespace detail {
class ContextState;
}

using CancelFunc = std::function<void()>;

// Cancellation and deadlines passed down a call tree. Copies share one state;
// a child ends when its parent ends. Cheap to copy, safe to use from any thread.
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that never ends.
  static Context Background();

  bool Done() const;
  // The reason the context ended, or nothing while it runs.
  std::optional<Error> Err() const;
  // Ok while running, else the error it ended with.
  [[nodiscard]] Status Check() const;
  std::optional<Clock::time_point> Deadline() const;

  // Blocks until the context ends.
  void Wait() const;
  // Blocks until the context ends or the time has passed; true when it ended.
  bool WaitFor(Clock::duration timeout) const;
  bool WaitUntil(Clock::time_point when) const;

  // Calls `callback` once when the context ends (at once when it already has).
  // The callback runs on the thread that ends the context. The returned handle
  // unregisters on destruction: the callback does not start after that, and
  // a run already under way on another thread is waited for, so what the
  // callback touches may go with the handle. Never drop the handle while
  // holding a lock the callback takes.
  class Registration;
  [[nodiscard]] Registration OnDone(std::function<void()> callback) const;

  // The value stored under `key` by this context or the nearest ancestor
  // that has one (see WithValue), or null.
  std::shared_ptr<const void> Value(const void* key) const;

 private:
  explicit Context(std::shared_ptr<detail::ContextState> state) : state_(std::move(state)) {}
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  friend Context WithValue(const Context&, const void*, std::shared_ptr<const void>);

  std::shared_ptr<detail::ContextState> state_;
};

class Context::Registration {
 public:
  Registration() = default;
  Registration(Registration&& other) noexcept { *this = std::move(other); }
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { Reset(); }
  void Reset();

 private:
  friend class Context;
  std::weak_ptr<detail::ContextState> state_;
  std::uint64_t id_ = 0;
};

// A child that ends when `cancel` is called or the parent ends.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// A child that also ends at the deadline (the earlier of its own and the parent's).
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout);
// A child that carries `value` under `key` and ends with its parent. The key
// is the address of an object private to the code that stores and reads the
// value, so that no other code can collide with it.
Context WithValue(const Context& parent, const void* key, std::shared_ptr<const void> value);

}  // namespace qb
