/*
 * Brings up working sign-in and cloud-link modules over a fresh temporary database and tears them
 * down again. Open does the whole setup in order and returns either a ready object or the first
 * error. SignIn and Renew then change the session in both places that hold it, the API client and
 * the shared staff state. The accessors hand out those same objects, so a screen built on them
 * sees every change.
 */
#pragma once

// The real sign-in and cloud-link modules over a migrated database of their
// own and a backend address, for the gallery and the benchmark: what the
// duties screen is built from in the program.

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/platform/key_store.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::duties::testing {

class SignedInModules {
 public:
  // The order matters: the tables must exist and the bus must run before the modules are
  // initialised, and the connect module must exist before auth is given its client. On any failure
  // `m` is destroyed on return, which stops whatever was already created.
  [[nodiscard]] static Result<std::unique_ptr<SignedInModules>> Open(const std::string& baseURL,
                                                                     logging::Logger logger = logging::Discard()) {
    // std::make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<SignedInModules> m(new SignedInModules());
    m->logger_ = std::move(logger);
    auto opened = store::Open((m->dir_.path() / "brenk.db").string(), logging::Discard());
    if (!opened) return Fail(opened.error());
    m->db_ = std::move(*opened);
    const Context ctx = Context::Background();
    if (auto migrated = store::RunMigrations(ctx, m->db_->DB(), logging::Discard()); !migrated) {
      return Fail(migrated.error());
    }
    if (auto started = m->bus_->Start(); !started) return Fail(started.error());
    // One key store serves both modules.
    auto keys = platform::NewFileKeyStore(m->dir_.path() / "keys");
    m->connect_ = connect::NewModule({.Keys = keys});
    // The full key is connect.base_url; Sub narrows the provider to the connect section, which is
    // the one handed to that module.
    auto section = config::NewProvider({{"connect.base_url", baseURL}}, "")->Sub("connect");
    if (auto init = m->connect_->Init(ctx, m->deps(section)); !init) return Fail(init.error());
    m->auth_ = auth::NewModule(m->staff_, {.Keys = keys, .Profile = [] { return std::string(); }});
    // The client is looked up at each call instead of being stored. The lambda shares ownership of
    // the connect module, so the module stays alive as long as auth keeps this source.
    m->auth_->SetClientSource([link = m->connect_] { return link->APIClient(); });
    if (auto init = m->auth_->Init(ctx, m->deps()); !init) return Fail(init.error());
    if (auto started = m->auth_->Start(ctx); !started) return Fail(started.error());
    return m;
  }
  // Also runs after a failed Open, so either module may still be null. The modules stop before the
  // bus they were given.
  ~SignedInModules() {
    if (auth_) (void)auth_->Stop(Context::Background());
    if (connect_) (void)connect_->Stop(Context::Background());
    bus_->Stop();
  }

  // `user` (Ada by default) at `store` with the staff session `token`.
  void SignIn(const std::string& user = "7", const std::string& store = "42", const std::string& token = "session-1") {
    // The token goes to the client, which talks to the backend, and to the staff state, which the
    // program reads; setting only one would leave them disagreeing about the session.
    connect_->APIClient()->SetUserToken("id-token");
    connect_->APIClient()->SetSessionToken(token);
    staff_->SetSession(token, auth::UserInfo{.ID = user, .FirstName = "Ada"},
                       auth::StoreInfo{.ID = store, .Name = "Lekki", .Currency = "NGN"});
  }
  // The same member's staff session renewed with `token`.
  void Renew(const std::string& token) {
    // User and store are left as they were; only the token changes, again in both places.
    connect_->APIClient()->SetSessionToken(token);
    staff_->SetSessionToken(token);
  }

  // This reference is good only while the object lives, whereas a copy of a pointer returned by
  // Auth or Connect keeps its module alive.
  auth::AuthState& Staff() { return *staff_; }
  const std::shared_ptr<auth::Module>& Auth() const { return auth_; }
  const std::shared_ptr<connect::Module>& Connect() const { return connect_; }

 private:
  SignedInModules() = default;
  // Needs db_ to be open already. Auth is initialised without a section, so its Config is null.
  core::ModuleDeps deps(std::shared_ptr<const config::Provider> section = nullptr) {
    return {.Store = db_, .EventBus = bus_, .Config = std::move(section), .Logger = logger_};
  }

  logging::Logger logger_ = logging::Discard();
  // Declared before db_, so it is destroyed after it: this object lets go of the database before
  // its directory is removed.
  testsupport::TempDir dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<events::InMemoryBus> bus_ = std::make_shared<events::InMemoryBus>(1, 16, logging::Discard());
  std::shared_ptr<auth::AuthState> staff_ = auth::NewAuthState();
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<auth::Module> auth_;
};

}  // namespace qb::duties::testing
