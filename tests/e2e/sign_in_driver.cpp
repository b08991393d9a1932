// sign-in-driver: runs the staff sign-in module as the program runs it (its
// Init, Start and Stop, the shared REST client, the real database file and
// the profile's key file), so that a shell test can sign in through the fake
// backend and identity provider and then start again in a new process.
//
//   sign-in-driver sign-in BACKEND_URL DB_FILE   e-mail code sign-in at store 7, then stop
//   sign-in-driver status BACKEND_URL DB_FILE    start, print who is signed in, stop
//
// The backend URL also serves the identity provider. The profile comes from
// QUARN_BRENK_PROFILE, like the program's.

#include <cstdio>
#include <string>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/service.h"
#include "tests/e2e/driver_till.h"

namespace {

using namespace qb;

int Die(const std::string& step, const Error& error) {
  std::fprintf(stderr, "sign-in-driver: %s: %s\n", step.c_str(), error.Message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sign-in-driver sign-in|status BACKEND_URL DB_FILE\n");
    return 2;
  }
  const std::string mode = argv[1], backend = argv[2], db_path = argv[3];
  const Context ctx = Context::Background();
  logging::Logger logger = logging::Default();

  auto keys = platform::NewKeyStore(logger);
  auto till = e2e::OpenDriverTill(ctx, backend, db_path, keys, logger);
  if (!till) return Die("start", till.error());
  const auto& [db, clock, client] = *till;
  auto bus = events::NewInMemoryBus(2, 100, logger);
  if (auto started = bus->Start(); !started) return Die("start bus", started.error());

  auto config = config::NewProvider({{"auth.firebase_api_key", "e2e-key"},
                                     {"auth.firebase_sign_in_base_url", backend},
                                     {"auth.firebase_token_url", backend + "/v1/token"}},
                                    "");
  auto state = auth::NewAuthState();
  auto module = auth::NewModule(state, {.Keys = keys, .Clock = clock, .IdentityHttp = nullptr, .Profile = nullptr});
  module->SetClientSource([client] { return client; });
  core::ModuleDeps deps;
  deps.Store = db;
  deps.EventBus = bus;
  deps.Config = config->Sub("auth");
  deps.Logger = logger.With("module", std::string("auth"));
  if (auto init = module->Init(ctx, deps); !init) return Die("init", init.error());
  if (auto started = module->Start(ctx); !started) return Die("start", started.error());

  int code = 0;
  if (mode == "sign-in") {
    auto& service = *module->Service();
    const auth::LoginIdentifier email{std::string(auth::kLoginEmail), "ann@shop.co"};
    Status done = service.RequestCode(ctx, email);
    if (done) done = service.VerifyCode(ctx, email, "123456");
    if (done) done = service.CreateSession(ctx, "7", "Main", "NGN", auth::UserInfo{.ID = "5", .Role = "cashier"});
    if (!done) code = Die("sign in", done.error());
  } else {
    const auto user = state->User();
    std::printf("authenticated=%s email=%s store=%s\n", state->IsAuthenticated() ? "true" : "false",
                user ? user->Email.c_str() : "", state->Store() ? state->Store()->ID.c_str() : "");
  }
  bus->Stop();  // delivers the permission load of the sign-in
  (void)module->Stop(ctx);
  return code;
}
