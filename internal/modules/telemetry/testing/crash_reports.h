#pragma once

// Helpers for the crash-reporting tests: a recording log handler and the
// reading of envelopes that reached the fake crash-report service.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/logging/logger.h"
#include "tests/fakes/http_fake.h"

namespace qb::telemetry::testing {

class RecordingHandler : public logging::Handler {
 public:
  bool Enabled(logging::Level) const override { return true; }
  void Handle(const logging::Record& record) override {
    {
      std::lock_guard lock(mu_);
      records_.push_back(record);
    }
    changed_.notify_all();
  }

  std::vector<logging::Record> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // The first record with this message, waiting up to 5 s for it.
  std::optional<logging::Record> WaitFor(const std::string& message) const {
    std::unique_lock lock(mu_);
    std::optional<logging::Record> found;
    changed_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const auto& record : records_) {
        if (record.message == message) found = record;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<logging::Record> records_;
};

// The text of an attribute, "" when absent or not text.
inline std::string AttrText(const logging::Record& record, const std::string& key) {
  for (const auto& attr : record.attrs) {
    if (attr.key == key) {
      if (const auto* text = std::get_if<std::string>(&attr.value)) return *text;
    }
  }
  return "";
}

struct Envelope {
  nlohmann::json header;
  nlohmann::json item;
  std::string payload_text;
  nlohmann::json payload;
};

// Splits an envelope into its three lines; a malformed one fails the test.
inline Envelope ReadEnvelope(const std::string& body) {
  Envelope envelope;
  auto first = body.find('\n');
  auto second = body.find('\n', first + 1);
  EXPECT_NE(second, std::string::npos) << body;
  if (second == std::string::npos) return envelope;
  envelope.header = nlohmann::json::parse(body.substr(0, first));
  envelope.item = nlohmann::json::parse(body.substr(first + 1, second - first - 1));
  envelope.payload_text = body.substr(second + 1);
  EXPECT_TRUE(envelope.payload_text.ends_with("\n"));
  if (envelope.payload_text.ends_with("\n")) envelope.payload_text.pop_back();
  envelope.payload = nlohmann::json::parse(envelope.payload_text);
  return envelope;
}

// The payloads of every envelope the fake has received.
inline std::vector<nlohmann::json> ReceivedEvents(const fakes::HttpFake& server) {
  std::vector<nlohmann::json> events;
  for (const auto& request : server.Requests()) events.push_back(ReadEnvelope(request.body).payload);
  return events;
}

}  // namespace qb::telemetry::testing
