#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"

namespace qb::lookups_panel {

// One customer profile as the customers screen lists it; amounts are the
// backend's decimal texts, the ID a number's literal text.
struct Customer {
  std::string ID;
  std::string DisplayName;
  std::string PrimaryPhoneNumber;
  std::string PrettyNumber;
  std::string Email;
  std::int64_t TotalOrders = 0;
  std::string TotalOrderAmount;
  std::string TotalDebt;
  std::string StoreCredit;

  friend bool operator==(const Customer&, const Customer&) = default;
};

// One page of the store's customers and how many match over all pages.
struct CustomerPage {
  std::int64_t count = 0;
  std::vector<Customer> results;
};

[[nodiscard]] Result<CustomerPage> ReadCustomerPage(const jsonx::Value& reply, const jsonx::RecordListLog& log);

// The phone shown for a customer: the formatted number, else the raw one.
std::string_view CustomerPhone(const Customer& customer);

// Whether a debt or credit line is shown: all but "", "0" and "0.00".
bool AmountLineShown(std::string_view amount);

}  // namespace qb::lookups_panel
