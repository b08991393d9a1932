/*
 * Keeps a till's name in step between memory, a settings row, the backend and event subscribers.
 * Rename asks the backend first and Ensure fetches from it; both hand the name to Set, which
 * validates it, stores it, saves it and publishes the change. Hydrate fills memory from the row,
 * and Clear empties both. writeMu_ keeps Set and Clear apart for their whole length, while nameMu_
 * covers just the string in memory, so Current doesn't wait for the database.
 */
#include "internal/modules/connect/ws/device_name.h"

#include "internal/events/bus.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/store/errors.h"
#include "internal/store/store.h"
#include "internal/store/transaction.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {
namespace {

constexpr std::string_view kSettingsKey = "device_name";

// NextRune moves `i` forward itself, so the loop counts code points and not bytes: "é" as one code
// point is two bytes but counts once.
std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) utf8::NextRune(text, i);
  return count;
}

}  // namespace

const Error ErrDeviceNameBlank = Error::Sentinel("device name is blank");
const Error ErrDeviceNameTooLong =
    Error::Sentinel("device name is longer than " + std::to_string(kMaxDeviceNameLength) + " characters");

Result<std::string> ValidateDeviceName(std::string_view name) {
  std::string_view trimmed = utf8::TrimWhiteSpace(name);
  if (trimmed.empty()) return Fail(ErrDeviceNameBlank);
  // The limit applies to the trimmed text, so 80 letters with spaces around them pass and 81
  // letters fail.
  if (CodePoints(trimmed) > kMaxDeviceNameLength) return Fail(ErrDeviceNameTooLong);
  return std::string(trimmed);
}

DeviceName::DeviceName(std::shared_ptr<store::Store> db, std::shared_ptr<events::Bus> bus,
                       std::shared_ptr<APIClient> api, logging::Logger logger)
    : db_(std::move(db)), bus_(std::move(bus)), api_(std::move(api)), logger_(std::move(logger)) {}

std::string DeviceName::Current() const {
  std::shared_lock lock(nameMu_);
  return name_;
}

void DeviceName::Set(const Context& ctx, std::string_view name) {
  if (utf8::IsBlank(name)) return;
  // A name from the backend is held to the rules of one typed at the till.
  auto valid = ValidateDeviceName(name);
  if (!valid) {
    logger_.Warn("ignored invalid device name", {{"error", valid.error().Message()}});
    return;
  }
  // Taken before nameMu_ and held until the name is announced. Without it, a Clear could delete
  // the row between the change in memory and the save, and the save would then bring the forgotten
  // name back.
  std::lock_guard write(writeMu_);
  {
    std::unique_lock lock(nameMu_);
    // An unchanged name stops here, so a backend that keeps repeating it causes no writes and no
    // events.
    if (name_ == *valid) return;
    name_ = *valid;
  }
  if (db_ != nullptr) {
    auto saved = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
      auto upserted = tx.Exec(ctx,
                              "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now')) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                              kSettingsKey, *valid);
      if (!upserted) return Fail(upserted.error());
      return Ok();
    });
    // A failed save is only logged: the name stays in memory and is still announced below.
    if (!saved) logger_.Warn("persist device name", {{"error", saved.error().Message()}});
  }
  if (bus_ != nullptr) {
    // writeMu_ is still held, so a handler running on this thread must not call Set or Clear,
    // which would lock it a second time.
    if (auto published = events::Publish(*bus_, ctx, kDeviceNameChanged, *valid); !published) {
      logger_.Warn("publish device name", {{"error", published.error().Message()}});
    }
  }
}

Status DeviceName::Rename(const Context& ctx, std::string_view name) {
  auto valid = ValidateDeviceName(name);
  // A name that breaks the rules is refused before any request is sent.
  if (!valid) return Fail(valid.error());
  auto renamed = api_->RenameDevice(ctx, *valid);
  if (!renamed) return Fail(renamed.error());
  // The name the backend kept; the one sent when it answers without a usable one.
  Set(ctx, ValidateDeviceName(renamed->Name).value_or(*valid));
  // Set reports no result, so once the backend has accepted the name, a failure to save or
  // announce it is logged and the rename still succeeds.
  return Ok();
}

void DeviceName::Ensure(const Context& ctx) {
  if (!Current().empty()) return;
  auto device = api_->GetDevice(ctx);
  if (!device) {
    logger_.Info("device name not fetched; heartbeat will bring it", {{"error", device.error().Message()}});
    return;
  }
  Set(ctx, device->Name);
}

void DeviceName::Hydrate(const Context& ctx) {
  if (db_ == nullptr) return;
  std::string stored;
  auto read = db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", kSettingsKey).Scan(stored);
  if (!read) {
    // No row is the normal state of a till that was never named, so only other errors are logged.
    if (!Is(read.error(), store::ErrNoRows)) logger_.Warn("hydrate device name", {{"error", read.error().Message()}});
    return;
  }
  // Locked after the query, so readers don't wait for it. The stored text replaces whatever is in
  // memory, so this belongs before names start to arrive.
  std::unique_lock lock(nameMu_);
  name_ = std::move(stored);
}

void DeviceName::Clear(const Context& ctx) {
  // Memory is emptied before the row, so Current returns "" even if the delete fails. Setting the
  // same name afterwards counts as a change again.
  std::lock_guard write(writeMu_);
  {
    std::unique_lock lock(nameMu_);
    name_.clear();
  }
  if (db_ == nullptr) return;
  auto cleared = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    auto deleted = tx.Exec(ctx, "DELETE FROM settings WHERE key = ?", kSettingsKey);
    if (!deleted) return Fail(deleted.error());
    return Ok();
  });
  if (!cleared) logger_.Warn("clear device name", {{"error", cleared.error().Message()}});
}

std::optional<BrenkDeviceInfo> DecodeDeviceInfo(std::string_view raw) {
  std::string_view trimmed = utf8::TrimWhiteSpace(raw);
  if (trimmed.empty() || trimmed == "null") return std::nullopt;
  auto document = jsonx::Parse(trimmed);
  if (!document || document->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  BrenkDeviceInfo device;
  jsonx::ObjectReader reader(document->Root());
  if (const jsonx::Value* id = reader.Member("id")) {
    // An id of 17 and one of "17" both give "17". Another kind, such as a boolean, leaves the ID
    // empty without rejecting the device.
    if (id->GetKind() == jsonx::Kind::kNumber || id->GetKind() == jsonx::Kind::kString) {
      device.ID = std::string(*id->AsLiteralNumberOrText());
    }
  }
  reader.Text("name", device.Name);
  if (!reader.Outcome()) return std::nullopt;
  return device;
}

std::string FriendlyRenameError(const std::optional<Error>& error) {
  const std::string limit = std::to_string(kMaxDeviceNameLength);
  if (!error) return "";
  if (Is(*error, ErrDeviceNameBlank)) return "Device name can't be blank.";
  if (Is(*error, ErrDeviceNameTooLong)) return "Device name must be " + limit + " characters or fewer.";
  const APIError* reply = AsAPIError(*error);
  // With the two local checks ruled out, an error that carries no API reply is presented as a
  // connection problem.
  if (reply == nullptr) return "Couldn't reach Quarn. Check this device's internet connection and try again.";
  if (reply->StatusCode == 400) {
    // Goes from the most specific text to the most general: the error on the name field, the first
    // validation error, the reply's message, then a fixed hint.
    if (auto field = reply->fieldError("name"); !field.empty()) return field;
    if (auto validation = reply->ValidationErrors(); !validation.empty() && !validation.front().empty()) {
      return validation.front();
    }
    if (auto message = reply->jsonMessage(); !message.empty()) return message;
    return "That name wasn't accepted. Use 1–" + limit + " characters.";
  }
  if (reply->StatusCode == 409) return "This device has been revoked in Quarn Ostrel. Pair it again to rename it.";
  // 400 and 409 have returned by now, so this takes the other codes below 500, such as 404.
  if (reply->StatusCode < 500) return "Rename failed: " + reply->Error();
  return "Quarn is temporarily unavailable. Please try again in a moment.";
}

}  // namespace qb::connect
