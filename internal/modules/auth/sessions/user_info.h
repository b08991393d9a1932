#pragma once

#include <string>

namespace qb::auth {

// A staff member as the backend knows them.
struct UserInfo {
  std::string ID;           // "id": backend user ID, canonical decimal text or empty
  std::string Email;        // "email": lower case, may be empty
  std::string PhoneNumber;  // "phone_number": E.164, may be empty
  std::string FirstName;    // "first_name"
  std::string LastName;     // "last_name"
  std::string Role;         // "role": in the selected store, as the backend names it; may be empty

  // What the per-staff preferences are kept under: the e-mail, else the phone.
  const std::string& PreferenceKey() const { return Email.empty() ? PhoneNumber : Email; }

  bool operator==(const UserInfo&) const = default;
};

// The store chosen at sign-in.
struct StoreInfo {
  std::string ID;              // "id": the store segment of every store-scoped path
  std::string Name;            // "name"
  std::string Currency;        // "currency": ISO 4217
  std::string OrganizationID;  // "organization_id", left out when empty: empty for an independent store

  bool operator==(const StoreInfo&) const = default;
};

// The one staff session a screen's requests belong to; all empty when nobody
// is signed in at a store.
struct SessionIdentity {
  std::string UserID;
  std::string StoreID;
  std::string Token;

  bool operator==(const SessionIdentity&) const = default;
};

}  // namespace qb::auth
