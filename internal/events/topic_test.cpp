/*
 * Checks the typed Publish and Subscribe helpers against a minimal bus that calls handlers inside
 * Publish. A payload goes in typed, travels as an Event and is turned back into its type by the
 * wrapper that Subscribe puts around the handler. The bus keeps what each wrapper returns, so a
 * refusal can be read right after the publish.
 */
#include "internal/events/topic.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qb::events {
namespace {

struct Greeting {
  std::string Text;
};

inline constexpr Topic<Greeting> kGreeted{"test.greeted"};
inline constexpr Topic<NoPayload> kPinged{"test.pinged"};

// Delivers at once on the publishing thread, so the test reads results directly.
class ImmediateBus final : public Bus {
 public:
  Status Publish(const Context& ctx, Event event) override {
    for (auto& [topic, handler] : handlers_) {
      // Keeps successes as well as errors. Publish itself still succeeds, since a handler's
      // failure is not the publisher's.
      if (topic == event.Type) errors_.push_back(handler(ctx, event));
    }
    return Ok();
  }
  Status Start() override { return Ok(); }
  void Stop() override {}
  UnsubscribeFunc Subscribe(std::string topic, Handler handler) override {
    handlers_.emplace_back(std::move(topic), std::move(handler));
    // Unsubscribing does nothing here; a subscription lasts as long as the bus.
    return [] {};
  }

  std::vector<Status> errors_;

 private:
  std::vector<std::pair<std::string, Handler>> handlers_;
};

TEST(TopicTest, TypedPayloadReachesTypedHandler) {
  ImmediateBus bus;
  std::vector<std::string> seen;
  Subscribe(bus, kGreeted, [&](const Context&, const Greeting& greeting) {
    seen.push_back(greeting.Text);
    return Ok();
  });
  int pings = 0;
  Subscribe(bus, kPinged, [&](const Context&, const NoPayload&) {
    ++pings;
    return Ok();
  });

  ASSERT_TRUE(Publish(bus, Context::Background(), kGreeted, Greeting{"hello"}));
  ASSERT_TRUE(Publish(bus, Context::Background(), kPinged));

  EXPECT_EQ(seen, std::vector<std::string>{"hello"});
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(kGreeted.Key(), "test.greeted");
}

TEST(TopicTest, PayloadOfAnotherTypeIsRefusedWithoutCallingTheHandler) {
  ImmediateBus bus;
  int calls = 0;
  Subscribe(bus, kGreeted, [&](const Context&, const Greeting&) {
    ++calls;
    return Ok();
  });

  // Goes to the bus directly, because the typed Publish would not compile with a string for a
  // Greeting topic.
  ASSERT_TRUE(bus.Publish(Context::Background(), Event{"test.greeted", std::string("not a greeting")}));

  EXPECT_EQ(calls, 0);
  // The wrapper ran and returned the error, although the handler inside it was not called.
  ASSERT_EQ(bus.errors_.size(), 1u);
  ASSERT_FALSE(bus.errors_[0]);
  EXPECT_EQ(bus.errors_[0].error().Message(), "event test.greeted: unexpected payload type");
}

}  // namespace
}  // namespace qb::events
