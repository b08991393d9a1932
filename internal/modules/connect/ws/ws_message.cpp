/*
 * Converts between a JSON frame and WSMessage. Decoding checks the types of the plain text and
 * integer keys, but keeps members that may be any JSON as raw text for the dispatcher to
 * interpret. Encoding leaves out empty members and parses raw text again before writing it, so a
 * broken member cannot spoil the frame.
 */
#include "internal/modules/connect/ws/ws_message.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"

namespace qb::connect {
namespace {

// The members kept as their JSON text, in the order they are written.
struct RawMember {
  std::string_view key;
  std::string WSMessage::*field;
};
// Both directions loop over this table, so a new raw member needs only a row here; the order of
// the rows sets the order of output.
constexpr RawMember kRawMembers[] = {{"payload", &WSMessage::Payload}, {"job", &WSMessage::Job},
                                     {"jobs", &WSMessage::Jobs},       {"job_id", &WSMessage::JobID},
                                     {"void", &WSMessage::Void}};

void OptionalText(jsonx::Writer& out, std::string_view key, const std::string& text) {
  if (text.empty()) return;
  out.Key(key);
  out.String(text);
}

// A member of raw JSON text; text that is no JSON value is left out.
void OptionalRaw(jsonx::Writer& out, std::string_view key, const std::string& raw) {
  if (raw.empty()) return;
  auto parsed = jsonx::Parse(raw);
  if (!parsed) return;
  out.Key(key);
  out.Raw(parsed->Root());
}

}  // namespace

Result<WSMessage> DecodeWSMessage(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  const jsonx::Value& root = document->Root();
  if (root.GetKind() != jsonx::Kind::kObject) return Fail(jsonx::KindError(root, "a message object"));
  WSMessage message;
  jsonx::ObjectReader reader(root);
  reader.Text("type", message.Type);
  reader.Text("session_id", message.SessionID);
  reader.Int("revision", message.Revision);
  reader.Text("mode", message.Mode);
  reader.Text("reason", message.Reason);
  // One check covers all the typed reads above, so a wrong type in any of them refuses the whole
  // frame.
  if (auto read = reader.Outcome(); !read) return Fail(read.error());
  for (const RawMember& member : kRawMembers) {
    // A null value is stored as the text null, which keeps it distinct from a missing key.
    if (const jsonx::Value* value = root.Find(member.key)) message.*member.field = std::string(value->Raw());
  }
  if (const jsonx::Value* device = root.Find("device")) message.Device = std::string(device->Raw());
  return message;
}

std::string EncodeWSMessage(const WSMessage& message) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("type");
  out.String(message.Type);
  OptionalText(out, "session_id", message.SessionID);
  // Zero is what decoding leaves for a missing revision, so omitting it loses nothing.
  if (message.Revision != 0) {
    out.Key("revision");
    out.Int(message.Revision);
  }
  for (const RawMember& member : kRawMembers) OptionalRaw(out, member.key, message.*member.field);
  OptionalText(out, "mode", message.Mode);
  OptionalText(out, "reason", message.Reason);
  if (message.Diagnostics) {
    out.Key("diagnostics");
    WriteDiagnostics(out, *message.Diagnostics);
  }
  // Kept out of the table because it is written after the diagnostics.
  OptionalRaw(out, "device", message.Device);
  out.EndObject();
  return out.Take();
}

}  // namespace qb::connect
