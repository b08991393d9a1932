#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/store/store.h"

// The void records in "order_voids" and "order_void_returns", and the void
// engine's settings rows, so that voids survive a restart. Without a database
// handle every operation succeeds and does nothing.
namespace qb::checkout {

using VoidReturnsByRecord = std::map<std::string, std::map<std::string, VoidReturn>>;

class voidRepo {
 public:
  explicit voidRepo(std::shared_ptr<store::Store> db) : db_(std::move(db)) {}

  // Inserts the record, or replaces every column but created_at. Its returns
  // are not written.
  [[nodiscard]] Status save(const Context& ctx, const VoidRecord& record);
  // The record and its returns, in one transaction so that a record is never
  // left without the refunds it confirmed.
  [[nodiscard]] Status remove(const Context& ctx, std::string_view client_request_id);
  // Prunes records dismissed more than 30 days before `now` (never one
  // carried out offline that has no backend void id yet), then reads every
  // record oldest first with its returns.
  [[nodiscard]] Result<std::vector<VoidRecord>> loadAll(const Context& ctx, std::chrono::system_clock::time_point now);
  [[nodiscard]] Result<VoidReturnsByRecord> loadReturns(const Context& ctx);
  // Inserts the return or updates it; the first confirmed_at is kept.
  [[nodiscard]] Status upsertReturn(const Context& ctx, std::string_view client_request_id, const VoidReturn& ret);
  [[nodiscard]] Status deleteReturn(const Context& ctx, std::string_view client_request_id, std::string_view payment_id);
  // The value, or nothing when the row is missing or cannot be read.
  std::optional<std::string> getSetting(const Context& ctx, std::string_view key);
  [[nodiscard]] Status setSetting(const Context& ctx, std::string_view key, std::string_view value);

 private:
  std::shared_ptr<store::Store> db_;
};

}  // namespace qb::checkout
