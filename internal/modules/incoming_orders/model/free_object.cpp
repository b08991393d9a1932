#include "internal/modules/incoming_orders/model/free_object.h"

#include "internal/jsonx/document.h"

namespace qb::incoming_orders {
namespace {

// Calls `use` with the member's value when there is one.
template <typename F>
auto WithMember(std::string_view object, std::string_view key, F use)
    -> decltype(use(std::declval<const jsonx::Value&>())) {
  if (object.empty()) return std::nullopt;
  Result<jsonx::Document> doc = jsonx::Parse(object);
  if (!doc || doc->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  // A map of the backend's data: keys match exactly, the last repeat wins.
  const jsonx::Value* value = nullptr;
  for (const jsonx::Member& member : doc->Root().Members()) {
    if (member.key == key) value = &member.value;
  }
  if (value == nullptr) return std::nullopt;
  return use(*value);
}

}  // namespace

std::optional<std::string> MemberJSON(std::string_view object, std::string_view key) {
  return WithMember(object, key, [](const jsonx::Value& v) -> std::optional<std::string> {
    return std::string(v.Raw());
  });
}

std::optional<std::string> MemberText(std::string_view object, std::string_view key) {
  return WithMember(object, key, [](const jsonx::Value& v) -> std::optional<std::string> {
    Result<std::string_view> text = v.AsText();
    if (!text) return std::nullopt;
    return std::string(*text);
  });
}

}  // namespace qb::incoming_orders
