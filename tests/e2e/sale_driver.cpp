// sale-driver: the register's side of a sale as the program runs it (the
// stored active cart and the order service with its offline queue over the
// real database file), so that a shell test can kill it at each step of a
// placement and start it again.
//
//   sale-driver BACKEND_URL DB_FILE [die-before-send|hold]
//
// Restores the register, settles what a kill left sent but unsettled and
// prints "settled=<what the register says>" for it, then "shown=<lines>".
// A settled sale is the end: staff were told, nothing is paid again. Else it
// rings up one line when the register is empty, with the save tick the save
// loop makes meanwhile, and pays it in cash. "die-before-send" kills the
// process with SIGKILL once the sale is kept, before the request goes out;
// "hold" waits after the placement, as the receipt prints, until it is
// killed. Otherwise the register is cleared, as staff start the next sale.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "internal/logging/logger.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/orders/sale_settler.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/modules/offline_orders/repo.h"
#include "tests/e2e/driver_till.h"

namespace {

using namespace qb;

int Die(const std::string& step, const Error& error) {
  std::fprintf(stderr, "sale-driver: %s: %s\n", step.c_str(), error.Message().c_str());
  return 1;
}

// The register's journal, with the process killed right after the sale was stored.
class DieBeforeSend final : public checkout::PlacementJournal {
 public:
  explicit DieBeforeSend(std::shared_ptr<checkout::PlacementJournal> journal) : journal_(std::move(journal)) {}

  Status BeforePlacement(const Context& ctx, const checkout::SentSale& sent) override {
    if (Status kept = journal_->BeforePlacement(ctx, sent); !kept) return kept;
    std::raise(SIGKILL);
    return Ok();
  }
  void PlacementEnded(const Context& ctx, const checkout::SentSale& sent, checkout::PlacementEnd end,
                      std::string_view order_name) override {
    journal_->PlacementEnded(ctx, sent, end, order_name);
  }

 private:
  std::shared_ptr<checkout::PlacementJournal> journal_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: sale-driver BACKEND_URL DB_FILE [die-before-send|hold]\n");
    return 2;
  }
  const std::string backend = argv[1], db_path = argv[2], step = argc == 4 ? argv[3] : "";
  const Context ctx = Context::Background();
  logging::Logger logger = logging::Default();

  auto till = e2e::OpenDriverTill(ctx, backend, db_path, platform::NewKeyStore(logger), logger);
  if (!till) return Die("start", till.error());
  const auto& [db, clock, client] = *till;
  client->SetUserToken("id-token");
  client->SetSessionToken("session-token");
  auto staff = auth::NewAuthState();
  staff->SetSession("session-token", auth::UserInfo{.ID = "7", .Email = "ada@shop.co", .FirstName = "Ada"},
                    auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});

  checkout::Cart cart;
  auto active = std::make_shared<checkout::ActiveCart>(cart, *db, *clock, logger);
  active->Restore(ctx);
  std::shared_ptr<checkout::PlacementJournal> journal = active;
  if (step == "die-before-send") journal = std::make_shared<DieBeforeSend>(active);
  checkout::OrderService orders({.SignIn = checkout::NewAuthSignIn(staff, client),
                                 .Logger = logger,
                                 .Reachability = connect::NewReachability(nullptr, std::nullopt, clock),
                                 .Queue = std::make_shared<offline_orders::Repo>(db),
                                 .Clock = clock,
                                 .Journal = journal});
  checkout::SaleSettler settler(orders, cart, *db, *clock, nullptr, logger);
  const bool settling = settler.Load(ctx);
  if (settling) {
    settler.Run(ctx);
    const std::optional<checkout::SettleNotice> notice = settler.Notice();
    for (const std::string& line : notice->Lines) std::printf("settled=%s\n", line.c_str());
    settler.Dismiss(ctx);  // staff read it
  }
  std::printf("shown=%zu\n", cart.ItemCount());
  std::fflush(stdout);
  if (settling && cart.IsEmpty()) return 0;
  if (cart.IsEmpty()) {
    cart.AddItem({.PublicID = "p-1", .Name = "Tea", .Price = "10", .Currency = "NGN"});
    active->Save(ctx);
  }

  checkout::PaymentState paid;
  paid.OrderTotal = cart.Total();
  paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = cart.Total()});
  auto placed = orders.PlaceOrderResilient(ctx, cart, paid, "");
  if (!placed) return Die("place order", placed.error());
  if (step == "hold") {
    std::fprintf(stderr, "sale-driver: printing the receipt of %s\n", placed->OrderNumber.c_str());
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  active->LastSaleSeen(ctx);  // staff leave its confirmation
  cart.Clear();
  active->Save(ctx);
  return 0;
}
