#pragma once

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/platform/key_store.h"
#include "internal/platform/notifications/notifications.h"
#include "internal/store/sqlite_store.h"
#include "internal/store/testing/migrated_copy.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace qb::incoming::testing {

// The backend's online-order paths of store 42, the store Pair gives.
inline constexpr const char* kListPath = "/v1/api/stores/incoming-orders/42/";
inline std::string DetailPath(std::string_view id) { return fmt::format("{}{}/", kListPath, id); }
inline std::string TimelinePath(std::string_view id) { return fmt::format("{}{}/timeline/", kListPath, id); }

// One order as the backend lists it.
struct Order {
  std::string id;
  std::string channel = "quarn_menu";
  std::string status = "pending_acceptance";
  std::string customer;
  bool unresolved = false, accept = false, acknowledge = false;
  std::string createdAt;  // "" leaves it out
  std::int64_t items = 2;
  std::string total = "4500.00";
  std::int64_t unread = 0;  // with a chat thread when above 0
  std::string since;        // time_since_placed

  std::string JSON() const {
    std::string json = fmt::format(
        R"({{"id":"{0}","reference":"ORD-{0}","channel":"{1}","status":"{2}","customer_name":"{3}",)"
        R"("item_count":{4},"total":"{5}","currency":"NGN","time_since_placed":"{6}",)"
        R"("capabilities":{{"is_unresolved":{7},"can_accept":{8},"can_acknowledge":{9}}})",
        id, channel, status, customer, items, total, since, unresolved, accept, acknowledge);
    if (!createdAt.empty()) json += fmt::format(R"(,"created_at":"{}")", createdAt);
    if (unread > 0) json += fmt::format(R"(,"thread_ref":{{"channel_id":"ch-{}","unread_count":{}}})", id, unread);
    return json + "}";
  }
  // The order as its detail reply: these members, then `more` (members of
  // a JSON object, without the braces), whose repeated keys win.
  std::string DetailJSON(std::string_view more) const {
    std::string json = JSON();
    if (!more.empty()) json.insert(json.size() - 1, fmt::format(",{}", more));
    return json;
  }
};

inline std::string PageJSON(const std::vector<Order>& orders, std::int64_t count) {
  std::vector<std::string> rows;
  for (const Order& o : orders) rows.push_back(o.JSON());
  return fmt::format(R"({{"count":{},"results":[{}]}})", count, fmt::join(rows, ","));
}

inline fakes::Reply JsonReply(std::string body, int status = 200) {
  return fakes::Reply{.status = status, .body = std::move(body), .content_type = "application/json"};
}

// The monitor module and the cloud link, initialised and not started, over
// a migrated database in a private folder and the fake backend; the list
// answers from the pages set per status query and page. Not a fixture of
// its own, so that the gallery and the benchmarks build the screen's world
// the same way.
class BackendWorld {
 public:
  BackendWorld() {
    bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
    auto opened = store::testing::OpenMigratedCopy(dir_.File("brenk.db"));
    if (!opened) {
      ready_ = Fail(opened.error());
      return;
    }
    db_ = std::move(*opened);
    if (ready_ = bus_->Start(); !ready_) return;
    server_->On("GET", kListPath, [this](const fakes::RecordedRequest& request) { return listReply(request); });
    connect_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys")});
    const Context ctx = Context::Background();
    ready_ = connect_->Init(ctx, {.Store = db_,
                               .EventBus = bus_,
                               .Config = config::NewProvider({{"connect.base_url", server_->BaseUrl()}}, "")
                                             ->Sub("connect"),
                               .AppVersion = "1.2.3"});
    if (!ready_) return;
    module_ = incoming_orders::NewModule({.Desktop = desktop_,
                                          .Notifications = std::make_shared<SilentNotifications>(),
                                          .Keys = platform::NewFileKeyStore(dir_.path() / "keys")});
    module_->SetConnectModule(connect_);
    ready_ = module_->Init(ctx, {.Store = db_,
                              .EventBus = bus_,
                              .Config = config::NewProvider({}, "")->Sub("incoming_orders"),
                              .AppVersion = "1.2.3"});
  }
  ~BackendWorld() {
    Release();
    bus_->Stop();
  }
  BackendWorld(const BackendWorld&) = delete;
  BackendWorld& operator=(const BackendWorld&) = delete;

  // Whether the database, the bus and the modules were made.
  const Status& Ready() const { return ready_; }

  // A brenk_auth row for store 42.
  [[nodiscard]] Status Pair() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return connect_->AuthStore()->Save(Context::Background(), {.DeviceID = "dev-1",
                                                               .StoreID = "42",
                                                               .AccessToken = "device-access",
                                                               .RefreshToken = "device-refresh",
                                                               .ExpiresAt = now + std::chrono::hours(1),
                                                               .PairedAt = now});
  }

  // The page that a list request for `status` ("" for all, or a merged
  // group of "needs_action") and `page` gets; unset pages are empty.
  void SetPage(std::string status, std::int64_t page, std::vector<Order> orders, std::int64_t count) {
    std::lock_guard lock(mu_);
    pages_[{std::move(status), page}] = JsonReply(PageJSON(orders, count));
  }
  void SetPageReply(std::string status, std::int64_t page, fakes::Reply reply) {
    std::lock_guard lock(mu_);
    pages_[{std::move(status), page}] = std::move(reply);
  }
  // Every list request waits for Release from now on.
  void HoldLists() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::vector<fakes::RecordedRequest> ListRequests() const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& r : server_->Requests()) {
      if (r.path == kListPath) found.push_back(r);
    }
    return found;
  }

  fakes::HttpFake& Server() { return *server_; }
  // Ends the fake backend once the answer under way is given; a fixture
  // whose routes use its own members calls it before they go.
  void StopServer() { server_.reset(); }
  const std::shared_ptr<store::SQLiteStore>& DB() const { return db_; }
  const std::shared_ptr<events::InMemoryBus>& Bus() const { return bus_; }
  const std::shared_ptr<incoming_orders::Module>& Module() const { return module_; }
  // The links the module opened in the browser.
  std::vector<std::string> OpenedLinks() const { return desktop_->Opened(); }

 private:
  class SilentNotifications final : public notifications::Notifications {
   public:
    Status Post(std::string_view, std::string_view, std::string_view) override { return Ok(); }
  };

  static std::string_view QueryValue(std::string_view query, std::string_view key) {
    std::string prefix(key);
    prefix += '=';
    for (std::size_t at = 0; at <= query.size();) {
      const std::size_t end = std::min(query.find('&', at), query.size());
      const std::string_view part = query.substr(at, end - at);
      if (part.starts_with(prefix)) return part.substr(prefix.size());
      at = end + 1;
    }
    return {};
  }

  fakes::Reply listReply(const fakes::RecordedRequest& request) {
    std::unique_lock lock(mu_);
    released_.wait_for(lock, std::chrono::seconds(30), [&] { return !held_; });
    // The status value arrives escaped ("%2C" between the merged ones).
    std::string status;
    for (std::string_view rest = QueryValue(request.query, "status"); !rest.empty();) {
      const bool comma = rest.starts_with("%2C");
      status += comma ? ',' : rest.front();
      rest.remove_prefix(comma ? 3 : 1);
    }
    const std::int64_t page = std::stoll(std::string(QueryValue(request.query, "page")));
    auto found = pages_.find({status, page});
    if (found == pages_.end()) return JsonReply(R"({"count":0,"results":[]})");
    return found->second;
  }

  testsupport::TempDir dir_;
  Status ready_ = Ok();
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<events::InMemoryBus> bus_;
  std::mutex mu_;
  std::condition_variable released_;
  bool held_ = false;                                                   // guarded by mu_
  std::map<std::pair<std::string, std::int64_t>, fakes::Reply> pages_;  // guarded by mu_
  // After what its handlers read: it answers until it stops.
  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<platform::testing::RecordingDesktop> desktop_ =
      std::make_shared<platform::testing::RecordingDesktop>();
  std::shared_ptr<incoming_orders::Module> module_;
};

}  // namespace qb::incoming::testing
