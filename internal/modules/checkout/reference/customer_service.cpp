/*
 * Keeps one store's customer list in memory, fetched from the backend or read back from a local
 * cache table, and answers text searches from that copy. A successful load replaces the list in
 * memory first and then rewrites the cache rows, while a search loads on demand and turns to the
 * cache when the backend fails. The list, its store id and the loaded flag share one lock, and the
 * id is compared before the list is searched or extended, so stores do not mix. A newly created
 * customer joins the list in memory, provided that list belongs to the same store.
 */
#include "internal/modules/checkout/reference/customer_service.h"

#include <algorithm>
#include <utility>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/reference/reference_cache.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::checkout {

namespace {

// Removes only the plain space character; dashes and brackets stay. "(555) 123 4567" becomes
// "(555)1234567".
std::string WithoutSpaces(std::string_view text) {
  std::string out(text);
  std::erase(out, ' ');
  return out;
}

// Empty text counts as zero credit, not as an error; text that does not parse is handed back as a
// failure for the caller to judge.
Result<decimal::Decimal> ParseCredit(std::string_view text) {
  if (text.empty()) return decimal::Decimal();
  return decimal::Decimal::Parse(text);
}

// A credit that is no plain decimal stays zero: the customer is still found
// and attached, only without a store-credit toggle.
Status ReadCustomer(const jsonx::Value& value, const std::string& path, CustomerResult& customer,
                    jsonx::UnknownFields& unknown) {
  jsonx::ObjectReader r(value, path);
  r.Text("display_name", customer.Name);
  r.Text("pretty_number", customer.Phone);
  // The credit is read through a reader of its own, so a bad value is noted in `unknown` and does
  // not spoil the outcome of `r`.
  jsonx::ReadOrLeaveUnknown(value, path, unknown, [&](jsonx::ObjectReader& credit) {
    credit.Scalar("store_credit", customer.StoreCredit, ParseCredit);
  });
  return r.Outcome();
}

Status ReadListed(const jsonx::Value& value, const std::string& path, CustomerResult& customer,
                  jsonx::UnknownFields& unknown) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", customer.ID);
  r.Adopt(ReadCustomer(value, path, customer, unknown));
  return r.Outcome();
}

// Here the id arrives as a number, whereas the list carries it as text. It is turned into text so
// both kinds of customer share one form: 42 becomes "42".
Status ReadCreated(const jsonx::Value& value, CustomerResult& customer, jsonx::UnknownFields& unknown) {
  jsonx::ObjectReader r(value);
  std::int64_t id = 0;
  r.Int("id", id);
  customer.ID = std::to_string(id);
  r.Adopt(ReadCustomer(value, "", customer, unknown));
  return r.Outcome();
}

// Only the store id is escaped; the text around it goes in unchanged, so its slashes remain path
// separators.
std::string StorePath(std::string_view before, const std::string& store_id, std::string_view after) {
  return std::string(before) + urlx::PathSegmentEscape(store_id) + std::string(after);
}

}  // namespace

std::string CustomerResult::DisplayLabel() const { return Phone.empty() ? Name : Name + " | " + Phone; }

CustomerService::CustomerService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db,
                                 logging::Logger logger)
    : signIn_(std::move(sign_in)), db_(std::move(db)), logger_(std::move(logger)) {}

// The store id is taken once and used for the request, the memory list and the cache rows, so a
// change of store during the request cannot file the reply under the wrong one. Any failure
// returns before the install, leaving the previous list in place.
Status CustomerService::LoadCustomers(const Context& ctx) {
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  std::vector<CustomerResult> customers;
  Status got = signIn_->Client().Get(ctx, StorePath("/v1/api/customers/", store_id, "/checkout/"),
                                     [&](const jsonx::Value& reply) -> Status {
                                       auto decoded = jsonx::ReadRecordList<CustomerResult>(
                                           reply, {logger_, "checkout customers"}, ReadListed);
                                       if (!decoded) return Fail(decoded.error());
                                       customers = std::move(*decoded);
                                       return Ok();
                                     });
  if (!got) return FailWrap(got.error(), "load checkout customers");
  install(store_id, customers);
  persist(ctx, store_id, customers);
  logger_.Info("checkout customers loaded", {{"count", customers.size()}});
  return Ok();
}

// A non-empty cache marks the list as loaded, so later searches for this store use it without
// asking the backend. An empty cache changes nothing, and the next search still tries a load.
void CustomerService::Hydrate(const Context& ctx) {
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return;
  auto cached = load(ctx, store_id);
  if (cached.empty()) return;
  install(store_id, cached);
  logger_.Info("checkout customers hydrated from cache", {{"count", cached.size()}});
}

Result<std::vector<CustomerResult>> CustomerService::Search(const Context& ctx, std::string_view query) {
  const std::string store_id = signIn_->StoreID();
  if (!loadedFor(store_id)) {
    std::lock_guard serialised(loadMu_);
    // Checked again under the load lock: a search that waited here may find that the one before it
    // has already loaded the list.
    if (!loadedFor(store_id)) {
      if (Status loaded = LoadCustomers(ctx); !loaded) {
        std::vector<CustomerResult> cached = store_id.empty() ? std::vector<CustomerResult>() : load(ctx, store_id);
        if (cached.empty()) return Fail(loaded.error());
        // Installing the cached list also marks it loaded, so following searches do not repeat the
        // failed request; a later successful load replaces it.
        install(store_id, cached);
        logger_.Warn("customer load failed — using cached list", {{"error", loaded.error()}, {"count", cached.size()}});
      }
    }
  }
  // The store id is read afresh, so if the selection changed during the load the filter sees a
  // mismatch and returns nothing.
  return filter(signIn_->StoreID(), query);
}

std::size_t CustomerService::CustomerCount() const {
  std::shared_lock lock(mu_);
  return entries_.size();
}

Result<CustomerResult> CustomerService::CreateCustomer(const Context& ctx, std::string_view phone,
                                                       std::string_view first_name, std::string_view last_name) {
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  jsonx::Writer w;
  w.BeginObject();
  w.Key("phone_number");
  w.String(phone);
  w.Key("first_name");
  w.String(first_name);
  w.Key("last_name");
  w.String(last_name);
  w.EndObject();
  CustomerResult created;
  jsonx::UnknownFields unknown;
  Status sent = signIn_->Client().Post(ctx, StorePath("/v1/api/stores/", store_id, "/customers/"), w.Take(),
                                       [&](const jsonx::Value& reply) {
                                         return ReadCreated(reply, created, unknown);
                                       });
  if (!sent) return FailWrap(sent.error(), "create customer");
  // An unreadable store credit is only logged, since the customer already exists on the backend by
  // now.
  for (const Error& field : unknown) {
    logger_.Warn("created customer read with a field unknown", {{"id", created.ID}, {"error", field}});
  }
  {
    std::unique_lock lock(mu_);
    // The list of another store never takes this store's customer.
    if (storeID_ == store_id) {
      // The search forms must be built just as the install step builds them, or this customer
      // would match differently. The cache table is not written here.
      entries_.push_back(Entry{created, utf8::LowerEachRune(created.Name), WithoutSpaces(created.Phone)});
    }
  }
  logger_.Info("customer created", {{"id", created.ID}, {"name", created.Name}});
  return created;
}

// Clearing the flag first means that if the load fails, the next search tries again, though the
// old entries stay in memory. The lock must be released before loading, because installing the new
// list takes it again.
Status CustomerService::Reload(const Context& ctx) {
  {
    std::unique_lock lock(mu_);
    loaded_ = false;
  }
  return LoadCustomers(ctx);
}

bool CustomerService::loadedFor(const std::string& store_id) const {
  std::shared_lock lock(mu_);
  return loaded_ && storeID_ == store_id;
}

void CustomerService::install(std::string store_id, const std::vector<CustomerResult>& customers) {
  std::vector<Entry> entries;
  entries.reserve(customers.size());
  for (const CustomerResult& customer : customers) {
    entries.push_back(Entry{customer, utf8::LowerEachRune(customer.Name), WithoutSpaces(customer.Phone)});
  }
  // The entries are prepared before locking, so searches wait only for the moves. All three fields
  // change under one lock, so no reader sees a list paired with another store's id.
  std::unique_lock lock(mu_);
  entries_ = std::move(entries);
  storeID_ = std::move(store_id);
  loaded_ = true;
}

// Names are compared with inner spaces kept, phones with spaces removed on both sides: "555 12"
// becomes "55512" and finds "555 123", held as "555123". A blank query returns nothing, because an
// empty search text would be found in every entry.
std::vector<CustomerResult> CustomerService::filter(const std::string& store_id, std::string_view query) const {
  const std::string lower = utf8::LowerEachRune(utf8::TrimWhiteSpace(query));
  if (lower.empty()) return {};
  const std::string digits = WithoutSpaces(lower);
  std::vector<CustomerResult> matches;
  std::shared_lock lock(mu_);
  if (storeID_ != store_id) return {};
  for (const Entry& entry : entries_) {
    if (entry.lowerName.find(lower) != std::string::npos ||
        entry.phoneDigits.find(digits) != std::string::npos) {
      matches.push_back(entry.customer);
      if (matches.size() == kMaxMatches) break;
    }
  }
  return matches;
}

// A failed write is only logged, as the list in memory is already usable. The values must follow
// the column order after store_id, and the credit is stored as text for ParseCredit to read back.
void CustomerService::persist(const Context& ctx, const std::string& store_id,
                              const std::vector<CustomerResult>& customers) {
  if (!db_) return;
  Status written = ReplaceStoreRows<CustomerResult>(
      ctx, *db_, "DELETE FROM customers_cache WHERE store_id = ?",
      "INSERT INTO customers_cache (store_id, customer_id, name, phone, store_credit, synced_at) "
      "VALUES (?, ?, ?, ?, ?, datetime('now'))",
      store_id, customers, [](const CustomerResult& c) {
        return std::vector<store::Value>{c.ID, c.Name, c.Phone, c.StoreCredit.String()};
      });
  if (!written) logger_.Warn("persist customers cache failed", {{"error", written.error()}});
}

std::vector<CustomerResult> CustomerService::load(const Context& ctx, const std::string& store_id) {
  if (!db_) return {};
  return LoadStoreRows<CustomerResult>(
      ctx, *db_, "SELECT customer_id, name, phone, store_credit FROM customers_cache WHERE store_id = ?", store_id,
      [](const store::Rows& rows, CustomerResult& customer) -> Status {
        std::string credit;
        // The scan targets must stay in the order of the selected columns.
        if (auto read = rows.Scan(customer.ID, customer.Name, customer.Phone, credit); !read) return read;
        auto parsed = ParseCredit(credit);
        if (!parsed) return Fail(parsed.error());
        customer.StoreCredit = std::move(*parsed);
        return Ok();
      },
      {.query_failed = "load cached customers failed", .scan_failed = "scan cached customer failed"}, logger_);
}

}  // namespace qb::checkout
