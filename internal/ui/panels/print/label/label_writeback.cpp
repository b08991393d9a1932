/*
 * Passes an edit of label texts to the write-back queue that belongs to its mode and logs a
 * failure, so the caller learns nothing of the outcome. Product and asset IDs go on as text, while
 * a material's ID must first be turned into a number. A manual label has no queue and returns at
 * once.
 */
#include "internal/ui/panels/print/label/label_writeback.h"

#include "internal/modules/connect/mirrors/label_writeback.h"
#include "internal/modules/connect/module.h"
#include "internal/ui/panels/print/label/label_batches.h"

namespace qb::print_panels {

void QueueLabelEdit(const Context& ctx, connect::Module& link, const LabelTextEdit& edit,
                    const logging::Logger& logger) {
  switch (edit.mode) {
    case LabelMode::kProduct: {
      auto queued = link.LabelWriteback()->QueueEdit(ctx, edit.itemID, edit.title, edit.description);
      if (!queued) {
        logger.Error("label writeback failed", {{"error", queued.error()}, {"public_id", edit.itemID}});
      } else {
        logger.Debug("label writeback queued", {{"public_id", edit.itemID}});
      }
      return;
    }
    case LabelMode::kMaterial: {
      // Without a number the queue is not called, and `*id` is read only when it is set. Both arms
      // yield a Status, so a bad ID ends in the same error log as a failed enqueue.
      const std::optional<std::int64_t> id = materialIDOf(edit.itemID);
      Status queued = id ? link.MaterialLabelWriteback()->QueueEdit(ctx, *id, edit.title, edit.description)
                         : Status(Fail("material ID is not a number"));
      if (!queued) {
        logger.Error("material label writeback failed", {{"error", queued.error()}, {"material_id", edit.itemID}});
      } else {
        logger.Debug("material label writeback queued", {{"material_id", edit.itemID}});
      }
      return;
    }
    case LabelMode::kAsset:
      if (auto queued = link.AssetSync()->EnqueueLabelWriteback(ctx, edit.itemID, edit.title, edit.description);
          !queued) {
        logger.Error("enqueue asset label writeback failed", {{"error", queued.error()}});
      }
      return;
    case LabelMode::kManual:
      return;
  }
}

}  // namespace qb::print_panels
