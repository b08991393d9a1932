/*
 * Wires staff sign-in into the application. Init gathers the dependencies, reads the settings,
 * opens the repositories and prepares the store for a kept sign-in; Start then builds the service
 * and the permission checker on the cloud link's REST client and may restore that sign-in. The
 * shared AuthState is what ties these together: where persistence is on, its changes are saved,
 * and a restored state is passed on to the client and announced on the bus. Stop drops the
 * subscriptions and, unless the sign-in is kept, signs out.
 */
#include "internal/modules/auth/module.h"

#include "internal/clock/real_clock.h"
#include "internal/config/provider.h"
#include "internal/modules/analytics/module.h"
#include "internal/modules/auth/permissions/permission_checker.h"
#include "internal/modules/auth/permissions/permission_sync.h"
#include "internal/modules/auth/preferences/login_preferences_repo.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/dev_session_store.h"
#include "internal/modules/auth/sessions/persist.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/platform/appid/appid.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/store.h"

namespace qb::auth {
namespace {

// The key-store entry that protects a kept sign-in.
constexpr std::string_view kSessionKeyName = "kiosk-sign-in";

}  // namespace

Module::Module(std::shared_ptr<AuthState> state, ModuleOptions options)
    : state_(std::move(state)), options_(std::move(options)) {
  // Filled in here so that later code can use the clock and call the profile function without
  // checking for null.
  if (!options_.Clock) options_.Clock = std::make_shared<clock::RealClock>();
  if (!options_.Profile) options_.Profile = [] { return appid::Profile(); };
}

Module::~Module() {
  // The state may outlive the module: nothing may call back into it.
  if (session_store_) state_->SetOnChange({});
}

bool Module::Persisting() const { return PersistAuthEnabled(options_.Profile()); }

// Being signed out is an ordinary state for the module, so the status stays OK and just the
// message changes.
core::HealthStatus Module::HealthCheck() {
  return {core::kHealthOK, state_->IsAuthenticated() ? "authenticated" : "not authenticated"};
}

Status Module::Init(const Context& ctx, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  bus_ = deps.EventBus;
  db_ = deps.Store;
  // A module handed over through the setter wins over the declared one. Analytics may be missing,
  // and Start then skips it; a missing cloud link without a client source makes Init fail.
  if (!analytics_) {
    if (auto analytics = deps.Require<analytics::Module>("analytics")) analytics_ = std::move(*analytics);
  }
  if (!client_source_) {
    auto link = deps.Require<connect::Module>("connect");
    if (!link) return Fail(link.error());
    // The cloud link builds its REST client at its own Init, which runs first.
    client_source_ = [link = *std::move(link)] { return link->APIClient(); };
  }
  if (deps.Config) {
    // An empty setting does not erase a key given earlier through SetFirebaseAPIKey.
    if (auto key = deps.Config->GetString("firebase_api_key"); !key.empty()) web_api_key_ = std::move(key);
    endpoints_ = IdentityEndpoints::FromConfig(*deps.Config);
  }
  // Without a database the three repositories stay null, and the code that uses them has to allow
  // for that.
  if (db_) {
    recent_emails_ = std::make_shared<RecentEmailsRepo>(*db_, *options_.Clock);
    user_prefs_ = std::make_shared<UserPrefsRepo>(*db_, *options_.Clock);
    login_preferences_ = std::make_shared<LoginPreferencesRepo>(db_.get());
  }
  auto keys = options_.Keys ? options_.Keys : platform::NewKeyStore(logger_);
  session_store_ = std::make_shared<DevSessionStore>(
      db_, std::make_shared<protect::Protector>(std::move(keys), std::string(kSessionKeyName)), options_.Clock,
      logger_);
  if (Persisting()) {
    state_->SetOnChange([this](AuthState& state) {
      // Asked again at each change, because the profile comes from a function whose answer can
      // differ from the one given at Init. The callback holds a bare `this`, which is why the
      // destructor removes it.
      if (Persisting()) session_store_->Save(Context::Background(), state, options_.Profile());
    });
  }
  if (recent_emails_) {
    // Old entries left behind do no harm to sign-in, so a failed prune is logged and Init goes on.
    if (auto pruned = recent_emails_->Prune(ctx); !pruned) {
      logger_.Warn("failed to prune recent emails", {{"error", pruned.error()}});
    }
  }
  return Ok();
}

Status Module::Start(const Context& ctx) {
  if (analytics_) state_->SetAnalytics(analytics_->Facade());
  std::shared_ptr<connect::APIClient> client = client_source_ ? client_source_() : nullptr;
  // Start still succeeds without a client. The service and the permission checker stay null, and
  // no callback or subscription is installed.
  if (!client) {
    logger_.Warn("connect module not set — auth module cannot function");
    return Ok();
  }
  permissions_ = std::make_shared<PermissionChecker>(*client, logger_);
  if (web_api_key_.empty()) logger_.Warn("firebase_api_key not set — magic code auth will not work");
  service_ = std::make_shared<auth::Service>(ServiceDeps{.Client = client,
                                                         .State = state_,
                                                         .RecentEmails = recent_emails_,
                                                         .Bus = bus_,
                                                         .Logger = logger_,
                                                         .WebAPIKey = web_api_key_,
                                                         .Endpoints = endpoints_,
                                                         .IdentityHttp = options_.IdentityHttp,
                                                         .Clock = options_.Clock});

  // The client may outlive this module: its callbacks hold the service weakly.
  std::weak_ptr<auth::Service> service = service_;
  // Once the service is gone a refresh reports success, having nothing left to renew, whereas
  // recreating a session below reports an error because no session can come of it.
  client->SetRefreshUserTokenFn([service](const Context& ctx) -> Status {
    auto held = service.lock();
    return held ? held->RefreshFirebaseToken(ctx) : Ok();
  });
  client->SetRecreateSessionFn([service](const Context& ctx) -> Status {
    auto held = service.lock();
    return held ? held->RecreateSession(ctx) : Fail("sign-in has stopped");
  });
  client->SetOnSessionRevokedFn([service](const Context& ctx) {
    if (auto held = service.lock()) held->HandleSessionRevoked(ctx);
  });

  unsubscribes_.push_back(events::Subscribe(*bus_, connect::kWSSessionRevoked, [service](const Context& ctx, events::NoPayload) {
    if (auto held = service.lock()) held->HandleSessionRevoked(ctx);
    return Ok();
  }));
  // These handlers must be in place before the restore below publishes its sign-in event, or no
  // permissions would be loaded for the restored staff member.
  for (auto& unsubscribe : FollowSignIn(*bus_, *permissions_)) unsubscribes_.push_back(std::move(unsubscribe));

  if (Persisting() && session_store_->Restore(ctx, *state_, options_.Profile())) AdoptRestored(ctx, *client);
  logger_.Info("auth module started");
  return Ok();
}

// Works from one snapshot, so the tokens, user and store all belong to the same moment. A sign-in
// kept before a store was chosen skips SetSession and stays unauthenticated, yet its tokens still
// reach the client.
void Module::AdoptRestored(const Context& ctx, connect::APIClient& client) {
  const AuthState::Credentials restored = state_->Snapshot();
  if (restored.user && restored.store) state_->SetSession(restored.session_token, *restored.user, *restored.store);
  logger_.Info("restored kiosk session from the dev profile",
               {{"profile", options_.Profile()},
                {"user", restored.user ? restored.user->Email : ""},
                {"note", "disable with -no-persist-auth or QUARN_BRENK_PERSIST_AUTH=0"}});
  if (restored.expires_at) {
    client.SetUserTokenWithExpiry(restored.id_token, *restored.expires_at);
  } else {
    client.SetUserToken(restored.id_token);
  }
  // Both tokens are handed over before the event goes out, since the permission load that follows
  // it makes its request through this same client.
  client.SetSessionToken(restored.session_token);
  // With no user or store the event is still published, with those fields empty.
  const UserInfo user = restored.user.value_or(UserInfo{});
  auto payload = std::make_shared<const kiosk::UserLoggedInPayload>(kiosk::UserLoggedInPayload{
      .UserID = user.ID,
      .Email = user.Email,
      .PhoneNumber = user.PhoneNumber,
      .StoreID = restored.store ? restored.store->ID : "",
      .Role = user.Role,
  });
  if (auto published = events::Publish(*bus_, ctx, kiosk::kUserLoggedIn, payload); !published) {
    logger_.Warn("sign-in event not published", {{"error", published.error()}});
  }
}

Status Module::Stop(const Context&) {
  // Subscriptions end before the sign-out, so events it causes no longer reach these handlers.
  // Clearing the list keeps a second Stop from calling them again.
  for (auto& unsubscribe : unsubscribes_) unsubscribe();
  unsubscribes_.clear();
  // Runs on a background context, so cancelling the caller's context does not cut the sign-out
  // short.
  if (state_->IsAuthenticated() && service_ && !Persisting()) service_->SignOut(Context::Background());
  logger_.Info("auth module stopped");
  return Ok();
}

}  // namespace qb::auth
