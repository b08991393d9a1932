// Nothing moves under the cashier's finger in the composed window: after a
// tap on a product, the "Added" flash it brings, or an online order arriving
// with its banner, every clickable the screen drew before keeps its place
// over the next 3 s of frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/toolkit/testing/area_moves.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/window_harness.h"

namespace qb::e2e {
namespace {

using namespace std::chrono_literals;

// The online orders of the till's paired store (7): none listed at first,
// and the socket that pushes new ones.
constexpr const char* kOrdersListPath = "/v1/api/stores/incoming-orders/7/";
constexpr const char* kOrdersSocketPath = "/ws/incoming-orders/7/";

// An online order waiting to be accepted, as the backend lists it.
std::string Order(int n) {
  return fmt::format(
      R"({{"id":"web-{0}","reference":"W-{0}","channel":"quarn_menu","status":"pending_acceptance",)"
      R"("customer_name":"Ola","item_count":2,"total":"9.00","currency":"GBP",)"
      R"("capabilities":{{"is_unresolved":true,"can_accept":true}},"created_at":"2026-12-15T10:00:00Z"}})",
      n);
}

// The till paired and signed in at Harbour, on the register with the cards
// of a cola, a coffee and the last tea.
class SteadyWindowTest : public WindowHarness {
 protected:
  void SetUp() override {
    WindowHarness::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Serve(SaleRoutes());
    // And a tea of which one is left.
    Serve({{"GET", "/v1/api/orders/2/checkout-products/", 200,
            R"([{"id":"p1","name":"Cola","price":"2.50","barcode":"4006381333931","available_stock":"50"},
                {"id":"p2","name":"Coffee","price":"4","barcode":"9780201379624","available_stock":"50"},
                {"id":"p3","name":"Tea","price":"1.75","barcode":"5012345678900","available_stock":"1"}])"}});
    Serve({{"GET", kOrdersListPath, 200, R"({"count": 0, "results": []})"},
           {"GET", std::string(kOrdersListPath) + "count/", 200, R"({"count": 0})"},
           {"GET", "/v1/api/operating-hours/7/", 200, "{}"}});
    backend_->OnWebSocket(kOrdersSocketPath);
    Build();
    EnterMode("Checkout", false);
    PairTill();
    SignIn();
    ASSERT_TRUE(FramesUntil([&] { return Shows("Cola") && Shows("Coffee"); })) << "the catalogue's cards";
  }

  // The screen `id`, once its entry and its first loads have settled.
  void Open(std::string_view id) {
    window_->App().switchPanel(std::string(id));
    ASSERT_TRUE(FramesUntil([&] { return window_->App().activeID() == id; }));
    Hand().FramesUntil([] { return false; }, 1500ms);
  }
  // What moved, over the 3 s of frames after `act`, of what the frame
  // before it drew; `shown` holds once a frame in them showed a text
  // starting with `showing`.
  std::vector<std::string> MovesAfter(const std::function<void()>& act, std::string_view showing, bool& shown) {
    const toolkit::DrawRecord before = driver_->Record();
    act();
    shown = false;
    return toolkit::testing::MovesOver(
        *driver_,
        [&](toolkit::Context& ctx) {
          // The record is still the frame before's.
          shown = shown || Hand().TextStartingWith(showing).has_value();
          window_->App().layoutFrame(ctx);
        },
        before, realClock_, 3s);
  }
  // The `n`th online order arrives: the backend lists it with those before,
  // and the socket pushes it.
  void Arrive(std::size_t socket, int n) {
    std::vector<std::string> orders;
    for (int i = 1; i <= n; ++i) orders.push_back(Order(i));
    Serve({{"GET", kOrdersListPath, 200, fmt::format(R"({{"count": {}, "results": [{}]}})", n, fmt::join(orders, ","))},
           {"GET", std::string(kOrdersListPath) + "count/", 200, fmt::format(R"({{"count": {}}})", n)}});
    backend_->Push(socket, fmt::format(R"({{"type":"new_order","entry":{}}})", orders.back()));
  }
  // The socket of the online orders, once the monitor has opened it.
  std::optional<std::size_t> OrdersSocket() {
    for (std::size_t n = 1; FramesUntil([&] { return backend_->Sockets() >= n; }); ++n) {
      if (backend_->Handshake(n - 1).path == kOrdersSocketPath) return n - 1;
    }
    return std::nullopt;
  }
};

// The cashier taps on at the pace of the sale: each tap on a card adds the
// product and flashes "Added ...", and not one control of the register moves.
TEST_F(SteadyWindowTest, TapsOnTheRegisterAndTheirFlashMoveNothing) {
  Hand().FramesUntil([] { return false; }, 1500ms);
  for (const char* product : {"Cola", "Coffee", "Cola"}) {
    SCOPED_TRACE(product);
    bool flashed = false;
    EXPECT_THAT(MovesAfter([&] { ClickText(product); }, std::string("Added ") + product, flashed),
                ::testing::IsEmpty());
    EXPECT_TRUE(flashed) << "the flash came";
  }
  EXPECT_EQ(modules_.Checkout->Cart()->Items().size(), 2u);
}

// A tap on the tea's plus, past the one in stock: the cart's flash says so,
// and the totals and buttons around it stay.
TEST_F(SteadyWindowTest, TheCartsFlashMovesNothing) {
  ClickText("Tea");
  ASSERT_TRUE(FramesUntil([&] { return modules_.Checkout->Cart()->Items().size() == 1; }));
  Hand().FramesUntil([] { return false; }, 1500ms);
  bool flashed = false;
  EXPECT_THAT(MovesAfter([&] { ClickText("+"); }, "Available stock reached for Tea", flashed), ::testing::IsEmpty());
  EXPECT_TRUE(flashed) << "the flash came";
}

// An online order arrives while the cashier works on the register, the
// orders or the till screen: its banner lies over the screen, which stays
// where it was.
TEST_F(SteadyWindowTest, AnArrivingOnlineOrderMovesNothingOnTheScreenUnderIt) {
  const std::optional<std::size_t> socket = OrdersSocket();
  ASSERT_TRUE(socket) << "the online orders' socket";
  int orders = 0;
  for (const char* screen : {"checkout", "orders", "till"}) {
    SCOPED_TRACE(screen);
    Open(screen);
    bool bannered = false;
    EXPECT_THAT(MovesAfter([&] { Arrive(*socket, ++orders); }, "View all", bannered),
                ::testing::IsEmpty());
    EXPECT_TRUE(bannered) << "the banner came";
  }
}

}  // namespace
}  // namespace qb::e2e
