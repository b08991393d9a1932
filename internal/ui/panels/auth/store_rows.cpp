#include "internal/ui/panels/auth/login_screen.h"
#include "internal/utf8/letter_case.h"

namespace qb::login {

std::vector<StoreRow> BuildStoreRows(const std::vector<auth::StoreGroup>& groups,
                                     std::vector<std::unique_ptr<toolkit::Clickable>>& buttons) {
  std::vector<StoreRow> rows;
  std::size_t store = 0;
  const bool headings = groups.size() >= 2;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (headings) rows.push_back({.header = utf8::ToUpper(groups[g].OrgName), .first = g == 0});
    for (const auth::UserStore& s : groups[g].Stores) {
      // The buttons are made with the list; a shorter list leaves the rest out.
      if (store >= buttons.size()) return rows;
      rows.push_back({.store = s, .btn = buttons[store++].get()});
    }
  }
  return rows;
}

}  // namespace qb::login
