#pragma once

// What the updater's module tests watch: its log records and the events on
// its topics, both waitable with a bound so that a broken test fails instead
// of hanging.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/events/bus.h"
#include "internal/events/topic.h"
#include "internal/logging/logger.h"
#include "internal/modules/updater/topics.h"

namespace qb::updater::testing {

inline constexpr auto kWait = std::chrono::seconds(10);  // never reached by a passing test

// Log records, waitable, so that a test can tell when a check has finished.
class WaitableLog final : public logging::Handler {
 public:
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override {
    std::lock_guard lock(mu_);
    records_.push_back(record);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& message, int count = 1) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return CountLocked(message) >= count; });
  }
  int Count(const std::string& message) {
    std::lock_guard lock(mu_);
    return CountLocked(message);
  }
  std::vector<logging::Record> With(const std::string& message) {
    std::lock_guard lock(mu_);
    std::vector<logging::Record> found;
    for (const auto& r : records_)
      if (r.message == message) found.push_back(r);
    return found;
  }

 private:
  int CountLocked(const std::string& message) const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const auto& r) { return r.message == message; }));
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<logging::Record> records_;
};

inline std::optional<logging::Value> AttrOf(const logging::Record& record, const std::string& key) {
  for (const auto& attr : record.attrs)
    if (attr.key == key) return attr.value;
  return std::nullopt;
}

// Every event on the updater's topics, in the order the bus delivered them.
class Recorder {
 public:
  explicit Recorder(events::Bus& bus) {
    for (std::string_view topic : {kUpdateAvailable.Name, kDownloadProgress.Name, kDownloadComplete.Name, kUpdateReady.Name,
                                   kDownloadFailed.Name, kInstallStarting.Name, kInstallRequested.Name}) {
      bus.Subscribe(std::string(topic), [this](const Context&, const events::Event& event) {
        std::lock_guard lock(mu_);
        events_.push_back(event);
        cv_.notify_all();
        return Ok();
      });
    }
  }
  template <typename Payload>
  bool WaitFor(const events::Topic<Payload>& topic, int count = 1) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return CountLocked(topic.Name) >= count; });
  }
  template <typename Payload>
  int Count(const events::Topic<Payload>& topic) {
    std::lock_guard lock(mu_);
    return CountLocked(topic.Name);
  }
  std::vector<events::Event> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> Failures() {
    std::vector<std::string> texts;
    for (const auto& e : Events())
      if (e.Type == kDownloadFailed.Name) texts.push_back(*e.As<std::string>());
    return texts;
  }

 private:
  int CountLocked(std::string_view topic) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.Type == topic; }));
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<events::Event> events_;
};

}  // namespace qb::updater::testing
