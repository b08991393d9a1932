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
#include "internal/modules/connect/mirrors/paged_mirror.h"
#include "internal/modules/connect/mirrors/pull_run.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

class APIClient;

// A product of the mirror as the label screen shows it; a NULL column reads
// as empty text.
struct LocalProduct {
  std::string PublicID;
  std::string Name;
  std::string LabelTitle;
  std::string LabelDescription;
  std::string Price;
  std::string Currency;
  std::string Barcode;
  std::string CategoryName;
  std::string CategoryID;
  std::string ProductType;
  std::string HeadlineImageURL;
  bool Enabled = false;
};

// Keeps the offline mirror of the store's product catalogue (table
// `products`) and answers the label screen's product queries. The checkout
// catalogue reads the age-restriction columns of the same rows. It holds no
// state of its own: the cursor and the backfill marker live in the database.
class ProductSync : public PagedMirror {
 public:
  ProductSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
              PullLimits limits = {});

  // One pull: the changes since the cursor, page by page, or the whole
  // catalogue once for rows stored before the age-restriction columns.
  [[nodiscard]] Status Sync(const Context& ctx);

  // Enabled products whose name contains `query` (a LIKE pattern: "%" and
  // "_" act as wildcards), by name; a limit of 0 or less means 20.
  [[nodiscard]] Result<std::vector<LocalProduct>> SearchProducts(const Context& ctx, std::string_view query, int limit);
  // Enabled or not; none when there is no such product.
  [[nodiscard]] Result<std::optional<LocalProduct>> GetProduct(const Context& ctx, std::string_view public_id);
  // Enabled products of the category by name; a limit of 0 or less means 50.
  [[nodiscard]] Result<std::vector<LocalProduct>> GetProductsByCategory(const Context& ctx,
                                                                        std::string_view category_id, int limit);
  // Enabled products by name; a limit of 0 or less means 500.
  [[nodiscard]] Result<std::vector<LocalProduct>> GetAllProducts(const Context& ctx, int limit);

 private:
  bool NeedsContentBackfill(const Context& ctx);
  void MarkContentBackfilled(const Context& ctx);
};

}  // namespace qb::connect
