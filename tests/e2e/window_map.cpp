// window-map: where a cashier taps in the program's window of a given size,
// found by walking the same screens through the composed window over the
// headless frame driver, the real modules and a profile in HOME of its own,
// against the backend by URL, so that a test of the real window can tap
// there with synthetic X input.
//
//   window-map HOME BACKEND_URL WIDTH HEIGHT PRODUCT...
//
// Prints one line a place, "<place> <x> <y>" in window pixels at density 1,
// in the order a sale comes to them: "mode" (the Checkout card), "pairing"
// (the code field), "email", "send-code", "code", "store" (Harbour), then
// "card <product>" for each product named, "pay", "anonymous", "cash" (the
// cash field) and "place-order"; and "due <amount>", what the payment step
// asks for the products, one of each. It signs in and rings them up itself,
// and places nothing. A step that fails ends the run with a line "failed
// <why>" and status 1.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/real_clock.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "tests/e2e/cashier_steps.h"
#include "tests/e2e/composed_till.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/till_hand.h"

namespace {

using namespace qb;

void Mark(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Map {
 public:
  Status Open(toolkit::Point sizeDp) {
    if (Status composed = e2e::ComposeTill({.run = run_.first, .clock = &clock_, .sizeDp = sizeDp}, till_);
        !composed) {
      return composed;
    }
    hand_.emplace(*till_.driver, *till_.window, clock_);
    return Ok();
  }
  ~Map() { e2e::StopTill(till_, run_.second); }

  Status Walk(const std::vector<std::string>& products) {
    e2e::TillHand& hand = *hand_;
    if (Status shown = Showing("Checkout"); !shown) return shown;
    if (Status marked = MarkText("mode", "Checkout"); !marked) return marked;
    if (Status entered = e2e::EnterMode(hand, "Checkout", false); !entered) return entered;
    if (Status shown = Showing("Pair Device"); !shown) return shown;
    if (Status marked = MarkRect("pairing", hand.FirstField()); !marked) return marked;
    if (Status paired = e2e::PairTill(till_, hand); !paired) return paired;

    if (Status shown = Showing("Send code"); !shown) return shown;
    if (Status marked = MarkRect("email", hand.FirstField()); !marked) return marked;
    if (Status marked = MarkText("send-code", "Send code"); !marked) return marked;
    if (!hand.Type("ann@shop.co") || !hand.ClickText("Send code")) return Fail("no e-mail sent");
    if (Status shown = Showing("Verification code"); !shown) return shown;
    if (Status marked = MarkRect("code", hand.FirstField()); !marked) return marked;
    if (!hand.Type("123456")) return Fail("no code typed");
    if (Status shown = Showing("Select store"); !shown) return shown;
    if (Status marked = MarkText("store", "Harbour"); !marked) return marked;
    if (Status chosen = e2e::ChooseHarbour(till_, hand); !chosen) return chosen;

    for (const std::string& product : products) {
      if (Status shown = Showing(product); !shown) return shown;
    }
    checkout::Cart& cart = *till_.modules.Checkout->Cart();
    for (const std::string& product : products) {
      if (Status marked = MarkText("card " + product, product); !marked) return marked;
      const std::size_t lines = cart.Items().size();
      if (!hand.ClickText(product)) return Fail("no card " + product);
      if (!hand.FramesUntil([&] { return cart.Items().size() > lines; })) return Fail(product + " not rung up");
    }
    if (Status marked = MarkText("pay", "Choose payment (F2)"); !marked) return marked;
    if (!hand.ClickText("Choose payment (F2)")) return Fail("no Choose payment");
    if (Status shown = Showing("Anonymous Checkout"); !shown) return shown;
    if (Status marked = MarkText("anonymous", "Anonymous Checkout"); !marked) return marked;
    if (!hand.ClickText("Anonymous Checkout")) return Fail("no Anonymous Checkout");
    if (Status shown = Showing("Place Order"); !shown) return shown;
    const std::vector<std::string> due = hand.AmountsFor("Cart Total");
    if (due.size() != 1) return Fail("no single Cart Total on the payment step");
    Mark("due " + due.front());
    if (Status marked = MarkRect("cash", hand.FieldBeside("Cash")); !marked) return marked;
    return MarkText("place-order", "Place Order");
  }

 private:
  Status Showing(const std::string& text) {
    if (!hand_->FramesUntil([&] { return hand_->Shows(text); })) return Fail("no " + text);
    // What the screen is about to show settles in its first frames: its
    // entry slides in, its loads land.
    hand_->FramesUntil([] { return false; }, std::chrono::milliseconds(500));
    return Ok();
  }
  static Status MarkRect(const std::string& place, std::optional<toolkit::Rect> at) {
    if (!at) return Fail("no place for " + place);
    Mark(place + " " + std::to_string((at->x0 + at->x1) / 2) + " " + std::to_string((at->y0 + at->y1) / 2));
    return Ok();
  }
  Status MarkText(const std::string& place, const std::string& text) { return MarkRect(place, hand_->TextAt(text)); }

  clock::RealClock clock_;
  std::pair<Context, CancelFunc> run_ = WithCancel(Context::Background());
  e2e::ComposedTill till_;
  std::optional<e2e::TillHand> hand_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: window-map HOME BACKEND_URL WIDTH HEIGHT PRODUCT...\n");
    return 2;
  }
  const std::string home = argv[1], backend = argv[2];
  const toolkit::Point size{std::atoi(argv[3]), std::atoi(argv[4])};
  const std::vector<std::string> products(argv + 5, argv + argc);
  // The profile of the runs, as the window harness sets it up.
  const std::string config = home + "/quarn-brenk-e2e.toml";
  std::ofstream(config) << e2e::TillConfig(backend);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("QUARN_BRENK_PROFILE", "e2e", 1);
  ::setenv("QUARN_BRENK_CONFIG_FILE", config.c_str(), 1);
  Map map;
  Status walked = map.Open(size);
  if (walked) walked = map.Walk(products);
  if (!walked) {
    Mark("failed " + walked.error().Message());
    return 1;
  }
  return 0;
}
