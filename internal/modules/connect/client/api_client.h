#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/backoff.h"
#include "internal/clock/clock.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/pairing.h"
#include "internal/modules/connect/client/reachability.h"

namespace qb::config {
class Provider;
}
namespace qb::jsonx {
class Value;
}

namespace qb::connect {

struct BrenkConfig;
struct BrenkDeviceInfo;
struct HeartbeatRequest;
struct HeartbeatResponse;
struct RelayPrintJobRequest;
struct RelayPrintJobResponse;
struct PendingJob;
struct SyncReceiptJobRequest;
struct LabelFields;
struct RegisterPrinterRequest;
struct RegisterPrinterResponse;
struct PrinterStatus;
struct Product;
struct ApiAsset;
struct ApiBatch;
struct Collection;
struct MaterialPage;
struct CreateDraftBatchRequest;
template <typename Item>
struct CataloguePage;
using ProductPage = CataloguePage<Product>;
using AssetPage = CataloguePage<ApiAsset>;
using BatchPage = CataloguePage<ApiBatch>;
using CollectionPage = CataloguePage<Collection>;
struct OperatingHours;
struct DutySnapshot;
struct DutyTaskPage;
struct ShippingLabelListItem;
struct ShippingLabelOut;

// "staff session changed; refresh duties": the staff request's scope or
// guard no longer holds, or its context ended; nothing (more) was sent.
extern const Error ErrStaffSessionChanged;
// "no user session token set": a staff request while nobody is signed in.
extern const Error ErrNoUserSession;
// "this till could not prove itself to Quarn".
extern const Error ErrDeviceProofUnavailable;
// "insecure base URL: credentials need https": the base URL is plain http to
// a host other than this machine, so nothing that carries a token is sent.
extern const Error ErrInsecureBaseURL;

// The backend's address when the installation sets none.
inline constexpr std::string_view kDefaultBaseURL = "https://api.dresk.cloud";

struct APISettings {
  std::string base_url;  // without a trailing "/"

  // From the `connect` section: `base_url`, else kDefaultBaseURL.
  static APISettings FromConfig(const config::Provider& section);
};

// A request body: JSON text made by the caller, or nothing.
using Body = std::optional<std::string>;
// Reads the body of a reply below 400 into the caller's record; called only
// when the body is not empty.
using Output = std::function<Status(const jsonx::Value& reply)>;
// Reads one item of a list reply below 300 as it arrives: an array's items
// (key empty) or an object's members (jsonx::ItemStream).
using ItemOutput = std::function<Status(std::string_view key, const jsonx::Value& item)>;

using StaffCallback = std::function<Status(const Context& ctx)>;
using SessionRevokedCallback = std::function<void(const Context& ctx)>;

// What the device token refresh answers.
struct TokenRefresh {
  std::string AccessToken;
  std::string RefreshToken;
  std::int64_t ExpiresIn = 0;  // seconds
};

// The texts of one call that tries the device form and then the staff form.
struct FallbackTexts {
  std::string debug_record;  // logged with the status and path before the staff attempt
  // "operating hours": prefixes both failures. Empty: a single failure comes
  // back as it is and both read "both auth methods failed: brenk=…, user=…",
  // for callers that add their own prefix.
  std::string call;
};

// The one REST client of the backend: builds requests, reads replies
// (APIError for 400 and above), carries the authentication forms (public,
// device, staff, staff with device proof) with their refresh and recovery
// rules, and tells the reachability judge about every outcome.
class APIClient {
 public:
  APIClient(std::string base_url, std::shared_ptr<AuthStore> auth_store, logging::Logger logger,
            std::string app_version, std::shared_ptr<httpx::Client> http, std::shared_ptr<clock::Clock> clock);
  // Waits for a revocation report still running.
  ~APIClient();
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  void SetReachability(std::shared_ptr<Reachability> reachability);
  void SetOnPairingRevokedFn(std::function<void()> callback);
  const std::string& BaseURL() const { return baseURL_; }
  // The base of the WebSocket addresses: "https://" becomes "wss://" and
  // "http://" becomes "ws://".
  std::string WebSocketBase() const;
  // Whether credentials may go to the base URL: https, or http to loopback.
  // The WebSocket clients follow the same rule.
  bool CredentialsAllowed() const { return credentialsAllowed_; }

  // Staff state, installed by sign-in.
  void SetRefreshUserTokenFn(StaffCallback callback);
  void SetRecreateSessionFn(StaffCallback callback);
  void SetOnSessionRevokedFn(SessionRevokedCallback callback);
  void SetUserToken(std::string token);  // clears the expiry
  void SetUserTokenWithExpiry(std::string token, clock::SystemTime expires_at);
  void SetSessionToken(std::string token);
  void ClearUserToken();
  std::string UserToken() const;
  // Applied only when the context's staff scope (if any) names the current
  // session token; each says whether it applied.
  bool SetUserTokenForSession(const Context& ctx, std::string token, clock::SystemTime expires_at);
  bool SetSessionTokenForSession(const Context& ctx, std::string token);
  bool ClearUserTokenForSession(const Context& ctx);

  // Routed by path: "/v1/brenk/", "/v1/api/brenk/" and "/v1/public/brenk/"
  // go in the device form, every other path in the staff form.
  [[nodiscard]] Status Get(const Context& ctx, std::string_view path, const Output& out = {});
  // A GET whose reply, a JSON array or object, is read item by item as it
  // arrives and never held whole: for lists too long to hold (the limits in
  // reply_limits.h). An error of `each` ends the request and comes back.
  [[nodiscard]] Status GetItems(const Context& ctx, std::string_view path, const ItemOutput& each);
  [[nodiscard]] Status Post(const Context& ctx, std::string_view path, const Body& body, const Output& out = {});
  [[nodiscard]] Status Patch(const Context& ctx, std::string_view path, const Body& body, const Output& out = {});
  [[nodiscard]] Status Delete(const Context& ctx, std::string_view path, const Output& out = {});
  // Without authentication.
  [[nodiscard]] Status GetPublic(const Context& ctx, std::string_view path, const Output& out = {});
  [[nodiscard]] Status PostPublic(const Context& ctx, std::string_view path, const Body& body, const Output& out = {});
  // The device form.
  [[nodiscard]] Status DoAuth(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                              const Output& out = {});
  // The staff form.
  [[nodiscard]] Status DoUserAuth(const Context& ctx, std::string_view method, std::string_view path,
                                  const Body& body, const Output& out = {});
  // The staff form with the device's access token as proof.
  [[nodiscard]] Status PostWithDeviceProof(const Context& ctx, std::string_view path, const Body& body,
                                           const Output& out = {});
  // The device form; on a 401 or 403 refusal the staff form.
  [[nodiscard]] Status DoDeviceThenStaff(const Context& ctx, std::string_view method, std::string_view path,
                                         const Body& body, const Output& out, const FallbackTexts& texts);

  // GET "/health" within 4 s, reported to the reachability judge.
  void ProbeReachability(const Context& ctx);

  // Renews the device tokens unless another task just did (one at a time).
  [[nodiscard]] Status RefreshAccessToken(const Context& ctx);
  [[nodiscard]] Result<TokenRefresh> RefreshToken(const Context& ctx, const std::string& device_id,
                                                  const std::string& refresh_token);

  // Typed calls of the backend (device form unless noted); records in
  // endpoint_records.h, catalogue_records.h, duties.h and shipping_labels.h.
  [[nodiscard]] Result<HeartbeatResponse> PostHeartbeat(const Context& ctx, const HeartbeatRequest& request);
  [[nodiscard]] Result<BrenkDeviceInfo> GetDevice(const Context& ctx);
  [[nodiscard]] Result<BrenkDeviceInfo> RenameDevice(const Context& ctx, std::string_view name);
  // The store configuration (brenk_config.h).
  [[nodiscard]] Result<BrenkConfig> GetConfig(const Context& ctx);
  // A "remote" route always comes with its job.
  [[nodiscard]] Result<RelayPrintJobResponse> RelayPrintJob(const Context& ctx, const RelayPrintJobRequest& request);
  [[nodiscard]] Result<std::vector<PendingJob>> GetPendingJobs(const Context& ctx);
  [[nodiscard]] Result<RegisterPrinterResponse> RegisterPrinter(const Context& ctx,
                                                                const RegisterPrinterRequest& request);
  // The number of statuses the backend updated; -1 when it does not say.
  [[nodiscard]] Result<std::int64_t> PostPrinterStatuses(const Context& ctx, const std::vector<PrinterStatus>& statuses);
  [[nodiscard]] Result<std::vector<std::string>> ListPrinterIDs(const Context& ctx);
  [[nodiscard]] Status SyncReceiptJobDirect(const Context& ctx, const SyncReceiptJobRequest& request);
  // Catalogue pages; a query, when given, takes the place of since.
  [[nodiscard]] Result<ProductPage> GetProducts(const Context& ctx, std::string_view since, std::int64_t page,
                                                std::string_view query = {});
  [[nodiscard]] Result<MaterialPage> GetMaterialSnapshot(const Context& ctx, std::string_view since,
                                                         std::int64_t after_id, std::string_view until,
                                                         std::int64_t page);
  [[nodiscard]] Result<AssetPage> GetAssets(const Context& ctx, std::string_view since, std::int64_t page,
                                            std::string_view query = {});
  [[nodiscard]] Result<BatchPage> GetBatches(const Context& ctx, std::string_view since, std::int64_t page);
  [[nodiscard]] Result<CollectionPage> GetCollections(const Context& ctx, std::string_view since, std::int64_t page);
  [[nodiscard]] Result<ApiBatch> CreateDraftBatch(const Context& ctx, const CreateDraftBatchRequest& request);
  [[nodiscard]] Status UpdateLabelFields(const Context& ctx, std::string_view product_public_id,
                                         const LabelFields& fields);
  [[nodiscard]] Status UpdateMaterialLabelFields(const Context& ctx, std::int64_t material_id,
                                                 const LabelFields& fields);
  [[nodiscard]] Status UpdateAssetLabelFields(const Context& ctx, std::string_view asset_public_id,
                                              const LabelFields& fields);
  // The device form, then the staff form after a 401 or 403 refusal.
  [[nodiscard]] Result<OperatingHours> GetOperatingHours(const Context& ctx, std::string_view store_id);
  [[nodiscard]] Result<std::int64_t> GetIncomingOrderCount(const Context& ctx, std::string_view store_id);

  // The duty roster, in the staff form: the caller scopes the context to
  // its staff session (DutyRequestContext).
  [[nodiscard]] Result<DutySnapshot> GetDuties(const Context& ctx, std::string_view store_id);
  [[nodiscard]] Result<DutySnapshot> DutyUnavailable(const Context& ctx, std::string_view store_id,
                                                     std::string_view duty_id, std::string_view reason);
  [[nodiscard]] Result<DutySnapshot> HandoverDuty(const Context& ctx, std::string_view store_id,
                                                  std::string_view duty_id, std::string_view notes,
                                                  const std::vector<std::string>& task_ids);
  // Only the duty's tasks in progress; "count" and "next" as received.
  [[nodiscard]] Result<DutyTaskPage> GetDutyTasksPage(const Context& ctx, std::string_view store_id,
                                                      std::string_view duty_id, std::int64_t page);

  [[nodiscard]] Result<std::vector<ShippingLabelListItem>> GetShippingLabels(const Context& ctx,
                                                                             std::string_view since);
  [[nodiscard]] Result<ShippingLabelOut> GetShippingLabel(const Context& ctx, std::string_view shipment_public_id);
  // Downloads a label file from the web address the backend gave, without
  // credentials: http or https only (redirects too, at most 5), 20 MiB at
  // most.
  [[nodiscard]] Result<std::string> FetchLabelFile(const Context& ctx, std::string_view url);

  [[nodiscard]] Result<PairResponse> Pair(const Context& ctx, const PairRequest& request);
  // Keeps the credentials of a successful pairing (the token lasts an hour
  // from now); a later revocation is reported again.
  [[nodiscard]] Status SavePairing(const Context& ctx, const PairResponse& response);

 private:
  struct StaffState {
    std::string userToken;
    std::string sessionToken;
    clock::SystemTime userTokenExpiresAt{};
    StaffCallback refreshUserTokenFn;
    StaffCallback recreateSessionFn;
    SessionRevokedCallback onSessionRevoked;
  };

  // How a reply below 300 is read: whole, or item by item as it arrives.
  struct ReplyReader {
    ReplyReader(const Output& whole) : whole(&whole) {}  // NOLINT: every Output reads the whole reply
    explicit ReplyReader(const ItemOutput& items) : items(&items) {}
    const Output* whole = nullptr;
    const ItemOutput* items = nullptr;
  };

  httpx::Headers BaseHeaders() const;
  // Sends and reads one request with exactly `headers`.
  Status doHTTP(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                ReplyReader reader, httpx::Headers headers);
  Status doRouted(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                  ReplyReader reader);
  Status doAuth(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                ReplyReader reader);
  Status doUserAuthWith(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                        ReplyReader reader, const httpx::Headers& extra);
  Status doWithHeaders(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                       ReplyReader reader, const httpx::Headers& extra, const StaffState& tokens);
  Status refreshAccessToken(const Context& ctx);
  Result<std::string> deviceProofToken(const Context& ctx);
  void reportRevokedPairing(const Error& error);
  bool recordRemintAndExceeded();
  // Fails with ErrInsecureBaseURL (logged once) when credentials may not go.
  Status requireSecureTransport();
  StaffState ReadStaff() const;

  const std::string baseURL_;
  const bool credentialsAllowed_;
  std::shared_ptr<AuthStore> authStore_;
  logging::Logger logger_;
  const std::string appVersion_;
  std::shared_ptr<httpx::Client> httpClient_;
  std::shared_ptr<clock::Clock> clock_;

  mutable std::shared_mutex userMu_;
  StaffState staff_;
  std::atomic<bool> recreatingSession_{false};
  std::mutex remintMu_;
  std::vector<clock::SteadyTime> remintTimes_;
  std::mutex deviceRefreshMu_;  // guards the next two
  // Failed device token refreshes in a row, and when the next may be tried.
  int refreshFailures_ = 0;
  clock::SteadyTime nextRefreshAt_{};

  std::mutex wiringMu_;  // guards the next two
  std::shared_ptr<Reachability> reachability_;
  std::function<void()> onPairingRevoked_;
  std::atomic<bool> revokedReported_{false};
  std::once_flag insecureLogged_;
  std::mutex tasksMu_;
  std::vector<std::jthread> revocationTasks_;
};

// Whether credentials may go to `base_url`: https, or http to loopback.
bool CredentialsMayGoTo(std::string_view base_url);
// `base_url` with its first "https://" made "wss://", then its first
// "http://" made "ws://".
std::string WebSocketBaseOf(std::string base_url);

// "{base_url}" with trailing slashes removed.
std::string NormaliseBaseURL(std::string_view base_url);

}  // namespace qb::connect
