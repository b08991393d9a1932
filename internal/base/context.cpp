/*
 * Implements cancellable contexts as a tree of shared states. A child owns its parent but is held
 * only weakly by the callback it registers there, so an end travels down with its reason while an
 * unused child can be freed. A cancel function, the shared timer, a reader noticing a passed
 * deadline and an ended parent all go through the same Cancel step, where the first reason stays.
 * That step wakes waiters, then runs the callbacks with the state's lock released.
 */
#include "internal/base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "internal/base/deadline_timer.h"

namespace qb {

const Error ErrCanceled = Error::Sentinel("context canceled");
const Error ErrDeadlineExceeded = Error::Sentinel("context deadline exceeded");

namespace detail {

// The state behind a Context and its copies. Its private fields are guarded by mu_, which is not
// held while a callback runs, so a callback may query the same context.
class ContextState : public std::enable_shared_from_this<ContextState> {
 public:
  ContextState() = default;
  ~ContextState() {
    // The handle is still set only if nothing ended the context before its last owner went, since
    // Cancel empties it.
    if (deadline_timer_.id != 0) DeadlineTimer::Shared().Remove(deadline_timer_);
  }

  // Only the first call gets past the err_ check, so a single thread runs the callbacks. A later
  // call returns at once, perhaps before they have finished.
  void Cancel(const Error& reason) {
    DeadlineTimer::Handle timer;
    {
      std::lock_guard lock(mu_);
      if (err_) return;
      err_ = reason;
      timer = std::exchange(deadline_timer_, {});
    }
    if (timer.id != 0) DeadlineTimer::Shared().Remove(timer);
    cv_.notify_all();
    runCallbacks();
  }

  // Reads the clock as well, so a passed deadline counts even before the timer fires. The lock is
  // released around Cancel, which takes it itself; if another reason gets in first, that one is
  // returned.
  std::optional<Error> Err() {
    std::unique_lock lock(mu_);
    if (!err_ && deadline_ && Context::Clock::now() >= *deadline_) {
      lock.unlock();
      Cancel(ErrDeadlineExceeded);
      lock.lock();
    }
    return err_;
  }

  // Sleeps until the earlier of `when` and this state's own deadline. Asked to wait 5 s with a
  // deadline 2 s away, it wakes after 2 s, ends the context and returns true. An ancestor's
  // deadline arrives through Cancel instead. The loop absorbs spurious wake-ups.
  bool WaitUntil(std::optional<Context::Clock::time_point> when) {
    std::unique_lock lock(mu_);
    for (;;) {
      if (err_) return true;
      auto until = when;
      if (deadline_ && (!until || *deadline_ < *until)) until = deadline_;
      if (!until) {
        cv_.wait(lock);
        continue;
      }
      if (cv_.wait_until(lock, *until) == std::cv_status::timeout) {
        if (err_) return true;
        // Checked before `when`, so if both have passed the result is true.
        if (deadline_ && Context::Clock::now() >= *deadline_) {
          lock.unlock();
          Cancel(ErrDeadlineExceeded);
          return true;
        }
        if (when && Context::Clock::now() >= *when) return false;
      }
    }
  }

  // Registers `callback`; returns 0 when the context has already ended, in
  // which case the caller runs it.
  std::uint64_t Register(std::function<void()>& callback) {
    std::lock_guard lock(mu_);
    if (err_) return 0;
    // Ids start at 1, leaving 0 to mean ended. The callback is moved from only here, so after a 0
    // the caller still has it to run.
    std::uint64_t id = ++next_id_;
    callbacks_.emplace(id, std::move(callback));
    return id;
  }

  // A callback not yet started never starts; one running on another thread
  // is waited for, so that what it touches may go once this returns.
  void Unregister(std::uint64_t id) {
    std::function<void()> dropped;  // its captures go after the lock
    std::unique_lock lock(mu_);
    if (auto found = callbacks_.find(id); found != callbacks_.end()) {
      dropped = std::move(found->second);
      callbacks_.erase(found);
      return;
    }
    // A callback that drops its own registration goes on.
    if (runner_ == std::this_thread::get_id()) return;
    ran_.wait(lock, [&] { return running_ != id; });
  }

  void StartTimer(Context::Clock::time_point deadline) {
    // A weak reference, so a pending deadline does not keep an abandoned context alive.
    auto expire = [weak = weak_from_this()] {
      if (auto state = weak.lock()) state->Cancel(ErrDeadlineExceeded);
    };
    std::lock_guard lock(mu_);
    deadline_ = deadline;
    // Added under the lock, so an expiry on another thread cannot get through Cancel before the
    // handle is stored. A context that has already ended gets no timer.
    if (!err_) deadline_timer_ = DeadlineTimer::Shared().Add(deadline, std::move(expire));
  }

  std::optional<Context::Clock::time_point> Deadline() {
    std::lock_guard lock(mu_);
    return deadline_;
  }

  std::shared_ptr<ContextState> parent;
  // Declared after `parent`, so it is destroyed first, while the parent is still there to
  // unregister from.
  Context::Registration parent_registration;
  // Set once before the context is handed out (WithValue), then only read.
  const void* value_key = nullptr;
  std::shared_ptr<const void> value;

 private:
  // One at a time, each taken out just before it runs, so that Unregister
  // knows which one is under way.
  void runCallbacks() {
    std::unique_lock lock(mu_);
    while (!callbacks_.empty()) {
      // The lowest id comes first, so callbacks run in the order they were registered.
      auto next = callbacks_.begin();
      std::function<void()> callback = std::move(next->second);
      running_ = next->first;
      runner_ = std::this_thread::get_id();
      callbacks_.erase(next);
      lock.unlock();
      callback();
      // Destroys the captures outside the lock and before running_ is cleared, so a waiting
      // Unregister returns only once they are gone too.
      callback = nullptr;
      lock.lock();
      running_ = 0;
      runner_ = {};
      ran_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Error> err_;
  std::optional<Context::Clock::time_point> deadline_;
  DeadlineTimer::Handle deadline_timer_;  // while the deadline is pending
  std::map<std::uint64_t, std::function<void()>> callbacks_;
  std::uint64_t next_id_ = 0;
  // The callback being run and the thread running it, while there is one.
  std::uint64_t running_ = 0;
  std::thread::id runner_;
  std::condition_variable ran_;
};

}  // namespace detail

Context Context::Background() {
  static const std::shared_ptr<detail::ContextState> background = std::make_shared<detail::ContextState>();
  return Context(background);
}

bool Context::Done() const { return state_->Err().has_value(); }

std::optional<Error> Context::Err() const { return state_->Err(); }

Status Context::Check() const {
  if (auto err = state_->Err()) return Fail(*err);
  return Ok();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> earliest;
  // The whole chain is searched because WithDeadline stores no deadline in a child whose parent
  // ends earlier.
  for (auto state = state_; state; state = state->parent) {
    auto own = state->Deadline();
    if (own && (!earliest || *own < *earliest)) earliest = own;
  }
  return earliest;
}

void Context::Wait() const { state_->WaitUntil(std::nullopt); }

bool Context::WaitFor(Clock::duration timeout) const { return state_->WaitUntil(Clock::now() + timeout); }

bool Context::WaitUntil(Clock::time_point when) const { return state_->WaitUntil(when); }

Context::Registration Context::OnDone(std::function<void()> callback) const {
  Registration registration;
  std::uint64_t id = state_->Register(callback);
  if (id == 0) {
    callback();
    return registration;
  }
  registration.state_ = state_;
  registration.id_ = id;
  return registration;
}

std::shared_ptr<const void> Context::Value(const void* key) const {
  for (auto state = state_; state; state = state->parent) {
    // States without a value have a null key, so the null test keeps a null lookup from matching
    // them.
    if (state->value_key != nullptr && state->value_key == key) return state->value;
  }
  return nullptr;
}

Context::Registration& Context::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // Drops the registration held so far, which can block while its callback runs on another
    // thread.
    Reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Context::Registration::Reset() {
  if (auto state = state_.lock(); state && id_ != 0) state->Unregister(id_);
  state_.reset();
  id_ = 0;
}

namespace {

std::shared_ptr<detail::ContextState> NewChild(const std::shared_ptr<detail::ContextState>& parent) {
  auto child = std::make_shared<detail::ContextState>();
  child->parent = parent;
  return child;
}

}  // namespace

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto child = NewChild(parent.state_);
  Context context(child);
  std::weak_ptr<detail::ContextState> weak_child = child;
  // If the parent has already ended, this runs during the call and the child is returned ended,
  // with the parent's reason.
  child->parent_registration = parent.OnDone([weak_child] {
    if (auto c = weak_child.lock()) {
      if (auto err = c->parent->Err()) c->Cancel(*err);
    }
  });
  CancelFunc cancel = [weak_child] {
    if (auto c = weak_child.lock()) c->Cancel(ErrCanceled);
  };
  return {context, cancel};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  // The parent ends first anyway, so the child needs no timer: with a parent due in 20 ms and a
  // child asking for 10 s, the end comes through the parent.
  if (auto parent_deadline = parent.Deadline(); parent_deadline && *parent_deadline < deadline) {
    return WithCancel(parent);
  }
  auto [context, cancel] = WithCancel(parent);
  context.state_->StartTimer(deadline);
  return {context, cancel};
}

Context WithValue(const Context& parent, const void* key, std::shared_ptr<const void> value) {
  // The cancel function is dropped, so a value context ends only with its parent.
  auto [context, cancel] = WithCancel(parent);
  context.state_->value_key = key;
  context.state_->value = std::move(value);
  return context;
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

}  // namespace qb
