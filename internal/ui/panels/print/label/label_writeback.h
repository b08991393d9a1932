#pragma once

#include <chrono>
#include <string>

#include "internal/base/context.h"
#include "internal/logging/logger.h"
#include "internal/ui/panels/print/label/label_form.h"

namespace qb::connect {
class Module;
}

// Label texts typed for a picked item, queued for the catalogue.
namespace qb::print_panels {

// How long the texts must stay unchanged before they are queued.
inline constexpr std::chrono::seconds kItemWritebackDelay{1};
inline constexpr std::chrono::seconds kAssetWritebackDelay{2};

// One edit: the item, by the ID its mode names it with, and both texts.
struct LabelTextEdit {
  LabelMode mode = LabelMode::kProduct;
  std::string itemID;  // a product's or asset's public ID, a material's numeric ID
  std::string title;
  std::string description;
};

// Queues the edit with the cloud link (both texts, an empty one as empty);
// the outcome is logged, never shown.
void QueueLabelEdit(const Context& ctx, connect::Module& link, const LabelTextEdit& edit,
                    const logging::Logger& logger);

}  // namespace qb::print_panels
