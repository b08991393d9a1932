/*
 * Turns the backend's user-by-uid reply into a staff member with stores and roles, then answers
 * what is asked of that record: the role held in one store, and the stores grouped by
 * organisation. A fetch escapes the uid into the path and gives UserFromReply to GetRecord as the
 * decoder. Decoding takes IDs as number or text but fails on any other member of the wrong kind,
 * and each level wraps the error below it with its own member name. Store IDs are normalised while
 * decoding; a role's store ID stays raw JSON until RoleForStore compares it.
 */
#include "internal/modules/auth/staff/user_stores.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

#include "internal/modules/auth/backend/backend_get.h"
#include "internal/modules/auth/backend/json_kind_error.h"
#include "internal/modules/auth/staff/staff_ids.h"
#include "internal/urlx/escape.h"

namespace qb::auth {

const Error ErrEmptyFirebaseUID = Error::Sentinel("firebase UID is empty");

namespace {

using Items = std::vector<jsonx::Value>;

// Text members in order: empty when missing or null, an error for any other kind.
Status ReadTexts(const jsonx::Value& object, std::initializer_list<std::pair<std::string_view, std::string*>> fields) {
  for (auto [name, out] : fields) {
    const jsonx::Value* member = object.Find(name);
    // The target is left as it is, so a fresh record keeps its empty string.
    if (member == nullptr || member->IsNull()) continue;
    auto text = member->AsText();
    if (!text) return FailWrap(text.error(), name);
    *out = std::string(*text);
  }
  return Ok();
}

// The items of an array member; none when it is missing or null.
Result<const Items*> ArrayMember(const jsonx::Value& object, std::string_view name) {
  // Static, so that the pointer handed out for a missing array stays valid after the return.
  static const Items kNone;
  const jsonx::Value* member = object.Find(name);
  if (member == nullptr || member->IsNull()) return &kNone;
  if (member->GetKind() != jsonx::Kind::kArray) return FailWrap(KindError(*member, "an array"), name);
  return &member->Items();
}

// Each item decoded in turn; a null item is a record left empty.
template <typename Record, typename DecodeFn>
Result<std::vector<Record>> DecodeItems(const jsonx::Value& object, std::string_view name, DecodeFn decode) {
  auto items = ArrayMember(object, name);
  if (!items) return Fail(items.error());
  std::vector<Record> records;
  for (std::size_t i = 0; i < (*items)->size(); ++i) {
    const jsonx::Value& item = (**items)[i];
    Record record;
    // A null item skips decoding but is still appended, so positions in the result match those in
    // the reply.
    if (!item.IsNull()) {
      Status decoded = item.GetKind() == jsonx::Kind::kObject ? decode(item, record)
                                                              : Status(Fail(KindError(item, "an object")));
      // With the levels below, a path builds up: an organisation name of false in the first store
      // fails as "stores[0]: organization: name: ...".
      if (!decoded) return FailWrap(decoded.error(), fmt::format("{}[{}]", name, i));
    }
    records.push_back(std::move(record));
  }
  return records;
}

Status DecodeStore(const jsonx::Value& object, UserStore& store) {
  // Reading the ID cannot fail the store: 1001 and "1001" both give "1001", and a missing one
  // gives empty text.
  store.ID = FlexibleID(object.Find("id"));
  if (auto texts = ReadTexts(object, {{"name", &store.Name}, {"currency", &store.Currency}}); !texts) return texts;
  const jsonx::Value* organization = object.Find("organization");
  if (organization == nullptr || organization->IsNull()) return Ok();
  if (organization->GetKind() != jsonx::Kind::kObject) return FailWrap(KindError(*organization, "an object"), "organization");
  // The optional is filled before the name is read, because ReadTexts writes through a pointer
  // into the object it holds.
  store.Organization = auth::Organization{FlexibleID(organization->Find("id")), {}};
  if (auto name = ReadTexts(*organization, {{"name", &store.Organization->Name}}); !name) {
    return FailWrap(name.error(), "organization");
  }
  return Ok();
}

Status DecodeRole(const jsonx::Value& object, StoreRole& role) {
  if (const jsonx::Value* store_id = object.Find("store_id")) role.StoreID = std::string(store_id->Raw());
  return ReadTexts(object, {{"role", &role.Role}});
}

}  // namespace

// An organisation with an empty name counts as none. The view may point into this store, so it
// must not outlive it.
std::string_view UserStore::OrgName() const {
  return Organization && !Organization->Name.empty() ? std::string_view(Organization->Name) : kIndependentStores;
}

UserInfo UserByUIDResult::ToUserInfo() const { return {ID, Email, PhoneNumber, FirstName, LastName, ""}; }

Result<UserByUIDResult> UserFromReply(const jsonx::Value& root) {
  if (root.GetKind() != jsonx::Kind::kObject) return Fail(KindError(root, "an object"));
  UserByUIDResult user;
  // An ID that is not canonical does not fail the reply: "017" gives a user whose ID is empty.
  user.ID = CanonicalStaffID(root.Find("id"));
  if (auto texts = ReadTexts(root, {{"first_name", &user.FirstName},
                                    {"last_name", &user.LastName},
                                    {"email", &user.Email},
                                    {"phone_number", &user.PhoneNumber}});
      !texts) {
    return Fail(texts.error());
  }
  auto stores = DecodeItems<UserStore>(root, "stores", DecodeStore);
  if (!stores) return Fail(stores.error());
  auto roles = DecodeItems<StoreRole>(root, "store_roles", DecodeRole);
  if (!roles) return Fail(roles.error());
  user.Stores = std::move(*stores);
  user.StoreRoles = std::move(*roles);
  return user;
}

// An empty uid is turned away before any request. Escaping keeps slashes inside the one segment:
// "uid/../7" is sent as "uid%2F..%2F7".
Result<UserByUIDResult> FetchUserByUID(const Context& ctx, connect::APIClient& client, std::string_view uid) {
  if (uid.empty()) return Fail(ErrEmptyFirebaseUID);
  auto user = GetRecord(ctx, client, "/v1/api/users/" + urlx::PathSegmentEscape(uid) + "/uid/", UserFromReply);
  if (!user) return FailWrap(user.error(), "fetch user by uid");
  return user;
}

Result<std::vector<UserStore>> FetchUserStores(const Context& ctx, connect::APIClient& client, std::string_view uid) {
  auto user = FetchUserByUID(ctx, client, uid);
  if (!user) return Fail(user.error());
  return std::move(user->Stores);
}

// Normalises each raw ID before comparing, so 1001 and "1001" both match the store "1001". The ID
// passed in must have the form that UserStore::ID has.
std::string RoleForStore(const std::vector<StoreRole>& roles, std::string_view store_id) {
  auto found = std::ranges::find_if(roles, [&](const StoreRole& role) { return FlexibleIDOfRaw(role.StoreID) == store_id; });
  return found == roles.end() ? std::string() : found->Role;
}

std::vector<StoreGroup> GroupStoresByOrg(const std::vector<UserStore>& stores) {
  // The map's key order is what puts the groups in byte order.
  std::map<std::string, std::vector<UserStore>, std::less<>> by_org;
  for (const UserStore& store : stores) by_org[std::string(store.OrgName())].push_back(store);
  std::vector<StoreGroup> groups;
  std::optional<StoreGroup> independent;
  for (auto& [name, members] : by_org) {
    // This sort is not stable: stores with equal names may come out in either order.
    std::ranges::sort(members, {}, &UserStore::Name);
    StoreGroup group{name, std::move(members)};
    // Held back here and appended after the loop, since its key would otherwise place it among the
    // other names, before "Zulu" for instance.
    if (name == kIndependentStores) {
      independent = std::move(group);
    } else {
      groups.push_back(std::move(group));
    }
  }
  if (independent) groups.push_back(std::move(*independent));
  return groups;
}

}  // namespace qb::auth
