#pragma once

#include <memory>

#include "internal/base/context.h"

namespace qb::cli {

// Binds a context to SIGINT and SIGTERM: the first of them cancels it, later
// ones have no effect of their own while the binding lasts. Releasing cancels
// the context too and gives the signals back their default action. One
// binding per process (signal dispositions are process-wide).
class SignalBinding {
 public:
  static std::unique_ptr<SignalBinding> Bind(const Context& parent);
  ~SignalBinding();
  SignalBinding(const SignalBinding&) = delete;
  SignalBinding& operator=(const SignalBinding&) = delete;

  const Context& context() const { return ctx_; }
  // Cancels the context as a signal would; the binding stays.
  void Cancel() { cancel_(); }
  // Safe to call more than once and from any thread.
  void Release();

 private:
  class Watcher;
  SignalBinding(Context ctx, CancelFunc cancel);

  Context ctx_;
  CancelFunc cancel_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace qb::cli
