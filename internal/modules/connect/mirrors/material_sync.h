#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/pull_run.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

class APIClient;

// The three ways a material snapshot can contradict itself; nothing of such
// a snapshot is stored.
extern const Error ErrMaterialCursorChanged;  // "material snapshot cursor changed during sync"
extern const Error ErrMaterialEmptyPage;      // "material sync returned an empty unfinished page"
extern const Error ErrMaterialCursorStalled;  // "material sync cursor did not advance"

// A material as the label screen shows it: under its canonical name when it
// has one; a NULL column reads as empty text.
struct LocalMaterial {
  std::int64_t ID = 0;
  std::string Name;
  std::string LabelTitle;
  std::string LabelDescription;
  std::string Price;
  std::string Currency;
  std::string Barcode;
  std::string CategoryName;
  std::string Unit;
  std::string HeadlineImageURL;
  bool Enabled = false;
};

// Keeps the offline mirror of the store's materials (table `materials`). The
// backend serves them as a snapshot under one cursor; a snapshot is stored
// whole, with its cursor, or not at all.
class MaterialSync {
 public:
  MaterialSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
               PullLimits limits = {});

  [[nodiscard]] Status Sync(const Context& ctx);

  // Materials on offer here (enabled, no store association needed, and the
  // preferred row of a canonical identity) whose name, canonical name or
  // aliases contain `query` (a LIKE pattern), by the name shown, then ID; a
  // limit of 0 or less means 20.
  [[nodiscard]] Result<std::vector<LocalMaterial>> SearchMaterials(const Context& ctx, std::string_view query,
                                                                   int limit);
  // Without filters; none when there is no such material.
  [[nodiscard]] Result<std::optional<LocalMaterial>> GetMaterial(const Context& ctx, std::int64_t id);
  std::optional<timetext::Time> LastSyncAt(const Context& ctx);

 private:
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<APIClient> api_;
  logging::Logger logger_;
  PullLimits limits_;
};

}  // namespace qb::connect
