// window-sale-driver: the program's composed window over the headless frame
// driver, the real modules and the database of a profile in HOME, against a
// backend by URL, doing a cashier's steps, so that a shell test can kill it
// at each moment of a sale and start it again.
//
//   window-sale-driver script [PLACEMENT_DELAY_MS]
//   window-sale-driver HOME BACKEND_URL setup|sale|finish|sync [--unconfirmed] [--edit]
//
// "script" prints the standalone fake backend's script of this till, whose
// placements answer after the delay. The others run the window of profile
// "e2e" in HOME, writing its configuration file there:
//   setup   the first run: Checkout chosen and remembered, the till paired,
//           the staff member signed in at Harbour;
//   sale    a cola and a coffee rung up and, once the register has stored
//           them, paid in cash and placed;
//   finish  after a restart: the register as it comes back decides. A sale
//           the register says was placed or saved is left alone; a cart on
//           the register is paid (with --edit, after one more cola); an empty
//           register is rung up and paid again with --unconfirmed (the
//           cashier never saw the sale end), else left alone;
//   sync    waits until the offline queue has sent every sale.
// Each moment is a line on standard output, flushed at once: "ready",
// "rung", "restored lines=<n>", "resolved <what>", "empty", "edited",
// "tendered amount=<a>", "placing amount=<a>", "confirmed order=<number>",
// "captured ref=<local ref>", "done", "unsettled" (the receipt or the
// stored cart still pending 10 s after the sale), "syncing unsynced=<n>",
// "synced". A step that fails ends the run with a line "failed <why>" and
// status 1.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/clock/real_clock.h"
#include "internal/modules/checkout/module.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/shell/window/app_window.h"
#include "tests/e2e/composed_till.h"
#include "tests/e2e/cashier_steps.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/till_hand.h"

namespace {

using namespace qb;
using namespace std::chrono_literals;
using nlohmann::json;

void Mark(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The standalone fake's script: the routes of till_backend.h, the
// identity provider, the device socket, placement keeping one order per key.
json Script(int placementDelayMs) {
  json routes = json::array();
  for (const auto& table : {e2e::TillRoutes(), e2e::SaleRoutes()}) {
    for (const e2e::TillRoute& r : table) {
      json reply = {{"status", r.status}};
      if (r.body.empty()) reply["body"] = "";
      else reply["json"] = json::parse(r.body);
      routes.push_back({{"method", r.method}, {"path", r.path}, {"replies", {reply}}});
    }
  }
  routes.push_back({{"method", "POST"},
                    {"path", e2e::kSalePlacePath},
                    {"idempotent", true},
                    {"replies",
                     {{{"status", 201}, {"delay_ms", placementDelayMs}, {"json", json::parse(e2e::kSalePlaced)}}}}});
  return {{"routes", routes},
          {"websockets", {{{"path", e2e::kDeviceSocketPath}}}},
          {"identity_provider", {{"subject", e2e::kIdentitySubject}}}};
}

struct Flags {
  bool unconfirmed = false;
  bool edit = false;
};

// One run of the window and the cashier at it.
class Register {
 public:
  Status Open() {
    if (Status composed = e2e::ComposeTill({.run = run_.first, .clock = &clock_}, till_); !composed) return composed;
    hand_.emplace(*till_.driver, *till_.window, clock_);
    return Ok();
  }
  ~Register() { e2e::StopTill(till_, run_.second); }

  Status Setup() {
    if (Status chosen = e2e::EnterMode(*hand_, "Checkout", true); !chosen) return chosen;
    if (Status paired = e2e::PairTill(till_, *hand_); !paired) return paired;
    if (Status reached = e2e::ReachStoreChoice(*hand_); !reached) return reached;
    if (Status chosen = e2e::ChooseHarbour(till_, *hand_); !chosen) return chosen;
    return AtRegister();
  }

  // The register with the shelf's cards, once the sale it came back with
  // has settled.
  Status AtRegister() {
    if (!hand_->FramesUntil([&] { return hand_->Shows("Cola") && hand_->Shows("Coffee"); })) {
      return Fail("no catalogue on the register");
    }
    // What the register says about the last sale shows within its first frames.
    hand_->FramesUntil([] { return false; }, 500ms);
    if (!hand_->FramesUntil([&] { return !hand_->ShowsWrapped("Checking the last sale with the server"); })) {
      return Fail("the last sale still being checked");
    }
    Mark("ready");
    return Ok();
  }

  Status Sale() {
    // A notice left from a sale before is read and put away first, so that
    // what the register says after a kill is about this sale alone.
    if (Status dismissed = DismissNotice(); !dismissed) return dismissed;
    if (Status rung = e2e::RingUpSale(*hand_, Cart()); !rung) return rung;
    // At a cashier's pace: the register stores the sale on its tick while
    // the customer finds the money.
    if (!hand_->FramesUntil([&] { return StoredLines() == static_cast<std::int64_t>(Cart().Items().size()); })) {
      return Fail("the sale not stored");
    }
    Mark("rung");
    return PayAndPlace();
  }

  Status Finish(const Flags& flags) {
    for (const auto& [text, said] : {std::pair{"This sale was placed:", "placed"},
                                     std::pair{"This sale was saved offline:", "saved-offline"}}) {
      if (hand_->ShowsWrapped(text)) {
        Mark(std::string("resolved ") + said);
        return DismissNotice();
      }
    }
    if (hand_->ShowsWrapped("The last sale was not placed:")) Mark("resolved not-placed");
    if (Cart().Items().empty() || hand_->Shows("No items yet")) {
      Mark("empty");
      return flags.unconfirmed ? Sale() : Ok();
    }
    Mark("restored lines=" + std::to_string(Cart().Items().size()));
    if (flags.edit) {
      const std::string before = Stored();
      if (Status added = e2e::AddCola(*hand_, Cart()); !added) return added;
      // The register stores its cart on a tick after each change.
      if (!hand_->FramesUntil([&] { return Stored() != before; })) return Fail("the edit not stored");
      Mark("edited");
    }
    return PayAndPlace();
  }

  Status Sync() {
    const char* unsynced = "SELECT COUNT(*) FROM offline_orders WHERE status != 'synced'";
    Mark("syncing unsynced=" + std::to_string(Count(unsynced)));
    if (!hand_->FramesUntil([&] { return Count(unsynced) == 0; }, 60s)) return Fail("sales left unsynced");
    Mark("synced");
    return Ok();
  }

 private:
  checkout::Cart& Cart() { return *till_.modules.Checkout->Cart(); }

  Status DismissNotice() {
    if (!hand_->Shows("Dismiss")) return Ok();
    if (!hand_->ClickText("Dismiss")) return Fail("no Dismiss on the notice");
    if (!hand_->FramesUntil([&] { return !hand_->Shows("Dismiss"); })) return Fail("the notice not dismissed");
    return Ok();
  }

  // The whole of what the payment step shows as due, in cash, then Place
  // Order until the sale is placed or saved offline, and New Order.
  Status PayAndPlace() {
    if (Status opened = e2e::Tender(*hand_, {}); !opened) return opened;
    const std::vector<std::string> due = hand_->AmountsFor("Cart Total");
    if (due.size() != 1) return Fail("no single Cart Total on the payment step");
    const std::string amount = due.front();
    if (!hand_->TypeBeside("Cash", amount)) return Fail("no cash field");
    Mark("tendered amount=" + amount);
    // The cashier checks the amount with the customer before the tap.
    hand_->FramesUntil([] { return false; }, 1s);
    Mark("placing amount=" + amount);
    if (!hand_->ClickText("Place Order")) return Fail("no Place Order");
    if (!hand_->FramesUntil([&] { return hand_->Shows("Order Placed!") || hand_->Shows("Saved Offline"); }, 60s)) {
      return Fail("no confirmation");
    }
    const std::string number = hand_->TextStartingWith("Order #").value_or("Order #?").substr(7);
    Mark((hand_->Shows("Order Placed!") ? "confirmed order=" : "captured ref=") + number);
    if (Status ended = e2e::NewOrder(*hand_); !ended) return ended;
    Mark("done");
    Settle();
    return Ok();
  }

  // The till between sales, kept running until what the sale left to do
  // in the background is done: its receipt printed and the register stored
  // empty. A till that never gets there says "unsettled" and is let go.
  void Settle() {
    const char* pending =
        "SELECT (SELECT COUNT(*) FROM receipt_jobs WHERE status IN ('queued', 'printing')) + "
        "(SELECT COUNT(*) FROM active_cart WHERE id = 'current')";
    if (!hand_->FramesUntil([&] { return Count(pending) == 0; }, 10s)) Mark("unsettled");
  }

  std::int64_t Count(const char* sql) { return e2e::Count(till_, sql); }
  std::int64_t StoredLines() {
    return Count("SELECT COALESCE(SUM(json_array_length(snapshot, '$.Items')), 0) FROM active_cart WHERE id = 'current'");
  }
  std::string Stored() {
    std::string snapshot;
    (void)till_.app->Deps().Store->QueryRow(Context::Background(),
                                            "SELECT snapshot FROM active_cart WHERE id = 'current'")
        .Scan(snapshot);
    return snapshot;
  }

  clock::RealClock clock_;
  std::pair<Context, CancelFunc> run_ = WithCancel(Context::Background());
  e2e::ComposedTill till_;
  std::optional<e2e::TillHand> hand_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: window-sale-driver script [PLACEMENT_DELAY_MS]\n"
               "       window-sale-driver HOME BACKEND_URL setup|sale|finish|sync [--unconfirmed] [--edit]\n");
  return 2;
}

Status Run(const std::string& step, const Flags& flags) {
  Register reg;
  if (Status opened = reg.Open(); !opened) return opened;
  if (step == "setup") return reg.Setup();
  if (Status ready = reg.AtRegister(); !ready) return ready;
  if (step == "sale") return reg.Sale();
  if (step == "finish") return reg.Finish(flags);
  return reg.Sync();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && argc <= 3 && std::string_view(argv[1]) == "script") {
    std::printf("%s\n", Script(argc == 3 ? std::atoi(argv[2]) : 0).dump(2).c_str());
    return 0;
  }
  if (argc < 4) return Usage();
  const std::string home = argv[1], backend = argv[2], step = argv[3];
  if (step != "setup" && step != "sale" && step != "finish" && step != "sync") return Usage();
  Flags flags;
  for (int i = 4; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--unconfirmed") flags.unconfirmed = true;
    else if (flag == "--edit") flags.edit = true;
    else return Usage();
  }
  // The profile of the runs, as the window harness sets it up.
  const std::string config = home + "/quarn-brenk-e2e.toml";
  std::ofstream(config) << e2e::TillConfig(backend);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("QUARN_BRENK_PROFILE", "e2e", 1);
  ::setenv("QUARN_BRENK_CONFIG_FILE", config.c_str(), 1);
  if (Status done = Run(step, flags); !done) {
    Mark("failed " + done.error().Message());
    return 1;
  }
  return 0;
}
