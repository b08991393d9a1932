/*
 * Ties the label edit queues of products and materials to the backend calls that send them. Each
 * constructor hands its LabelQueue a spec naming the queue table and the mirror table, plus a
 * function that sends one edit; QueueEdit then stores an edit through that queue, and a later
 * Flush passes the stored key and fields to the function.
 */
#include "internal/modules/connect/mirrors/label_writeback.h"

#include "internal/modules/connect/client/api_client.h"

namespace qb::connect {
namespace {

// The key is the public ID, not the mirror's own id column: the queue's product_public_id is
// matched with products.public_id.
constexpr LabelQueueSpec kProductQueue{.queue = "label_writeback_queue",
                                       .key_column = "product_public_id",
                                       .mirror = "products",
                                       .mirror_key = "public_id",
                                       .pending = "status = 'pending'",
                                       .kind = "label",
                                       .key_attr = "public_id",
                                       .error_attr = "error"};

// Here the key is the numeric materials.id, so log lines name it material_id instead of public_id.
constexpr LabelQueueSpec kMaterialQueue{.queue = "material_label_writeback_queue",
                                        .key_column = "material_id",
                                        .mirror = "materials",
                                        .mirror_key = "id",
                                        .pending = "status = 'pending'",
                                        .kind = "material label",
                                        .key_attr = "material_id",
                                        .error_attr = "error"};

}  // namespace

LabelWriteback::LabelWriteback(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger)
    : queue_(
          kProductQueue, std::move(db),
          [api = std::move(api)](const Context& ctx, const store::Value& key, const LabelFields& fields) {
            // The key goes to the client as plain text, such as p/1; nothing is escaped here.
            return api->UpdateLabelFields(ctx, store::AsText(key).value_or(""), fields);
          },
          std::move(logger)) {}

Status LabelWriteback::QueueEdit(const Context& ctx, std::string_view product_public_id,
                                 std::optional<std::string> title, std::optional<std::string> description) {
  // A field that is nullopt is passed on as such, which keeps it apart from one set to empty text.
  return queue_.Queue(ctx, product_public_id, {.Title = std::move(title), .Description = std::move(description)});
}

MaterialLabelWriteback::MaterialLabelWriteback(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api,
                                               logging::Logger logger)
    : queue_(
          kMaterialQueue, std::move(db),
          [api = std::move(api)](const Context& ctx, const store::Value& key, const LabelFields& fields) -> Status {
            // The key comes back from the queue as a generic store value; one that is no integer
            // fails this edit before a request is made.
            auto id = store::AsInteger(key);
            if (!id) return Fail(id.error());
            return api->UpdateMaterialLabelFields(ctx, *id, fields);
          },
          std::move(logger)) {}

Status MaterialLabelWriteback::QueueEdit(const Context& ctx, std::int64_t material_id, std::optional<std::string> title,
                                         std::optional<std::string> description) {
  return queue_.Queue(ctx, material_id, {.Title = std::move(title), .Description = std::move(description)});
}

}  // namespace qb::connect
