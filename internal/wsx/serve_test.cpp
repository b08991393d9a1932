/*
 * Runs ServeConnection with one loop that waits and one that throws, and checks that the throw
 * becomes the connection's error, is logged with a stack, and is returned only once the waiting
 * loop has finished.
 */
#include "internal/wsx/serve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "internal/testsupport/testsupport.h"

namespace qb::wsx {
namespace {

TEST(ServeConnectionTest, APanickingLoopEndsTheConnectionAsItsErrorAfterTheOthersAreStopped) {
  testsupport::CapturedLog log;
  std::atomic<bool> torn_down{false};
  std::atomic<bool> waiter_saw_teardown{false};
  const Error ended = ServeConnection(
      Context::Background(), log.Logger(), "panic in test ws ",
      {{"waitLoop",
        [&](const Context& conn_ctx) -> Error {
          // Ends only with the connection's context, like a heartbeat.
          conn_ctx.Wait();
          while (!torn_down) std::this_thread::yield();
          // Reached only after both the context's end and the teardown; were the loops joined
          // before teardown was called, this one would spin forever and the test would hang.
          waiter_saw_teardown = true;
          return Error("waited");
        }},
       {"crashLoop", [](const Context&) -> Error { throw std::runtime_error("boom"); }}},
      [&] { torn_down = true; });
  EXPECT_EQ(ended.Message(), "crashLoop panic: boom");
  EXPECT_TRUE(waiter_saw_teardown) << "the other loop was waited for";
  ASSERT_EQ(log.WithMessage("panic in test ws crashLoop").size(), 1u);
  EXPECT_NE(log.WithMessage("panic in test ws crashLoop")[0].find("\"stack\""), std::string::npos);
}

}  // namespace
}  // namespace qb::wsx
