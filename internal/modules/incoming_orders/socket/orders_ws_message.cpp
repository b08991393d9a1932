/*
 * Turns the JSON text of one push into a wsMessage, failing as a whole on a parse error or a text
 * of the wrong kind.
 */
#include "internal/modules/incoming_orders/socket/orders_ws_message.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"

namespace qb::incoming_orders {

Result<wsMessage> decodeWSMessage(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  const jsonx::Value& root = document->Root();
  wsMessage message;
  jsonx::ObjectReader reader(root);
  reader.Text("type", message.Type);
  reader.Text("entry_id", message.EntryID);
  reader.Text("new_status", message.NewStatus);
  reader.Text("acted_on_by", message.ActedOnBy);
  reader.Text("order_status", message.OrderStatus);
  if (auto read = reader.Outcome(); !read) return Fail(read.error());
  // Copied because the document ends with this function. The entry's content is not checked here,
  // so "e2" passes, quotes included.
  if (const jsonx::Value* entry = reader.Member("entry")) message.Entry = std::string(entry->Raw());
  return message;
}

}  // namespace qb::incoming_orders
