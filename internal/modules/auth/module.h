#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/core/module.h"
#include "internal/events/bus.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/identity/identity_http.h"
#include "internal/modules/auth/sessions/auth_state.h"

namespace qb::connect {
class APIClient;
}
namespace qb::analytics {
class Module;
}
namespace qb::platform {
class KeyStore;
}
namespace qb::store {
class Store;
}

namespace qb::auth {

class DevSessionStore;
class LoginPreferencesRepo;
class PermissionChecker;
class RecentEmailsRepo;
class Service;
class UserPrefsRepo;

// Where the cloud link's REST client comes from; sign-in is unavailable
// while there is none.
using ClientSource = std::function<std::shared_ptr<connect::APIClient>()>;

// What the module is built with besides ModuleDeps; tests replace them.
struct ModuleOptions {
  std::shared_ptr<platform::KeyStore> Keys;     // this platform's key store when absent
  std::shared_ptr<clock::Clock> Clock;          // the real clock when absent
  std::shared_ptr<httpx::Client> IdentityHttp;  // a client of its own when absent
  std::function<std::string()> Profile;         // the instance profile when absent
};

// Staff sign-in: holds the shared AuthState, builds the sign-in service and
// the permissions on the cloud link's REST client, installs the client's
// staff-credential callbacks, keeps the permissions in step with sign-in,
// and in a development profile keeps the sign-in across restarts.
class Module final : public core::Module {
 public:
  explicit Module(std::shared_ptr<AuthState> state, ModuleOptions options = {});
  ~Module() override;

  std::vector<std::string> Dependencies() const override { return {"analytics", "connect"}; }
  core::HealthStatus HealthCheck() override;
  std::string ID() const override { return "auth"; }
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Kiosk Auth"; }
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Signs out of the backend unless the sign-in is kept.
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // Before Init; without them Init takes the declared modules.
  void SetClientSource(ClientSource source) { client_source_ = std::move(source); }
  void SetAnalyticsModule(std::shared_ptr<analytics::Module> analytics) { analytics_ = std::move(analytics); }
  void SetFirebaseAPIKey(std::string key) { web_api_key_ = std::move(key); }

  const std::shared_ptr<AuthState>& State() const { return state_; }
  // None before Start or without the REST client.
  std::shared_ptr<auth::Service> Service() const { return service_; }
  std::shared_ptr<PermissionChecker> Permissions() const { return permissions_; }
  std::shared_ptr<RecentEmailsRepo> RecentEmails() const { return recent_emails_; }
  std::shared_ptr<UserPrefsRepo> UserPrefs() const { return user_prefs_; }
  std::shared_ptr<LoginPreferencesRepo> LoginPreferences() const { return login_preferences_; }

 private:
  bool Persisting() const;
  // Announces a restored sign-in and hands its tokens to the REST client.
  void AdoptRestored(const Context& ctx, connect::APIClient& client);

  const std::shared_ptr<AuthState> state_;
  ModuleOptions options_;
  ClientSource client_source_;
  std::shared_ptr<analytics::Module> analytics_;
  std::string web_api_key_;
  IdentityEndpoints endpoints_;
  logging::Logger logger_ = logging::Discard();
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<RecentEmailsRepo> recent_emails_;
  std::shared_ptr<UserPrefsRepo> user_prefs_;
  std::shared_ptr<LoginPreferencesRepo> login_preferences_;
  std::shared_ptr<DevSessionStore> session_store_;
  std::shared_ptr<auth::Service> service_;
  std::shared_ptr<PermissionChecker> permissions_;
  std::vector<events::UnsubscribeFunc> unsubscribes_;
};

inline std::shared_ptr<Module> NewModule(std::shared_ptr<AuthState> state, ModuleOptions options = {}) {
  return std::make_shared<Module>(std::move(state), std::move(options));
}

}  // namespace qb::auth
