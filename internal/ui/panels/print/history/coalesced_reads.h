#pragma once

#include <mutex>

namespace qb::print_panels {

// One read runs, one more waits, whatever the number of asks: a burst of
// events makes at most two reads. Any thread.
class CoalescedReads {
 public:
  // True when the caller is to start the read; otherwise the running read
  // goes once more.
  bool Ask() {
    std::lock_guard lock(mu_);
    if (running_) {
      waiting_ = true;
      return false;
    }
    running_ = true;
    return true;
  }
  // Called by the read when it ends: true when it is to go once more.
  bool Again() {
    std::lock_guard lock(mu_);
    running_ = std::exchange(waiting_, false);
    return running_;
  }
  // The read the caller was to start could not be started.
  void Abandon() {
    std::lock_guard lock(mu_);
    running_ = waiting_ = false;
  }

 private:
  std::mutex mu_;
  bool running_ = false;  // guarded by mu_
  bool waiting_ = false;  // guarded by mu_
};

}  // namespace qb::print_panels
