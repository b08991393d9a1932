#pragma once

#include <chrono>
#include <tuple>

#include "internal/base/context.h"

namespace qb::incoming_orders {

// Every pass of the monitor that calls the backend ends within 20 s.
inline constexpr std::chrono::seconds kPassTimeout{20};

// The context of one such pass, released when the pass ends.
class boundedPass {
 public:
  explicit boundedPass(const Context& parent) {
    std::tie(ctx_, cancel_) = WithTimeout(parent, kPassTimeout);
  }
  ~boundedPass() { cancel_(); }
  boundedPass(const boundedPass&) = delete;
  boundedPass& operator=(const boundedPass&) = delete;

  const Context& ctx() const { return ctx_; }

 private:
  Context ctx_ = Context::Background();
  CancelFunc cancel_;
};

}  // namespace qb::incoming_orders
