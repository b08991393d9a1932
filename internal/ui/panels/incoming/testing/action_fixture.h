#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/incoming/testing/scheduled_fixture.h"
#include "tests/fakes/idempotent_route.h"

// The pass screen's action tests' fixture: the screen of ScheduledTest with
// the real action journal (the Cache and its protector over a key file in a
// profile of its own, on the world's migrated database), the backend's
// action routes answering a repeated idempotency key with its first answer,
// and a restart of the till.
namespace qb::incoming::testing {

// The pass's resolution token that ResolutionJSON gives: a secret.
inline constexpr std::string_view kResolutionToken = "secret-token-1";

// A meal of Chioma Eze's in Lagos on 5 March, 12:00 to 13:00, offering the
// allowed actions (JSON array members), with `more` members.
inline std::string OccurrenceJSON(std::string_view id, std::string_view allowed, std::string_view more = "") {
  return fmt::format(
      R"({{"id":"{}","version":3,"execution_status":"unreleased","timezone":"Africa/Lagos",)"
      R"("fulfillment_start_at":"2026-03-05T12:00:00+01:00","fulfillment_end_at":"2026-03-05T13:00:00+01:00",)"
      R"("customer":{{"id":5,"name":"Chioma Eze"}},"allowed_actions":[{}]{}}})",
      id, allowed, more.empty() ? "" : "," + std::string(more));
}
// The resolution showing that meal.
inline std::string MealPass(std::string_view occurrence, std::string_view more = "") {
  std::string members = "\"occurrence\":" + std::string(occurrence);
  if (!more.empty()) members += "," + std::string(more);
  return ResolutionJSON(members);
}
// What an action answers: the meal in its new state.
inline std::string DoneJSON(std::string_view id, std::string_view status, std::string_view more = "") {
  return fmt::format(R"({{"id":"{}","version":4,"execution_status":"{}","customer":{{"id":5,"name":"Chioma Eze"}}{}}})",
                     id, status, more.empty() ? "" : "," + std::string(more));
}
inline std::string ActionPath(std::string_view occurrence, std::string_view action) {
  return PlanPath(fmt::format("occurrences/{}/actions/{}/", occurrence, action));
}
inline const std::string kWalkInPath = PlanPath("subscriptions/sub-1/actions/walk-in/");

// The body with its idempotency key read as "K".
inline std::string KeyAsK(const std::string& body) {
  static const std::regex key(R"("idempotency_key":"[^"]*")");
  return std::regex_replace(body, key, R"("idempotency_key":"K")");
}

class ActionTest : public ScheduledTest {
 protected:
  void SetUp() override {
    ScheduledTest::SetUp();
    logger_ = log_.Logger();
    cache_ = NewJournal();
  }
  // The routes answer through ledger_ and the tests' own members.
  void TearDown() override { world_.StopServer(); }

  // A Cache as the till makes it at start-up, over the same database and key file.
  std::shared_ptr<incoming_orders::Cache> NewJournal() {
    return std::make_shared<incoming_orders::Cache>(
        world_.DB(), log_.Logger(), clock_,
        std::make_shared<protect::Protector>(platform::NewFileKeyStore(profile_.path() / "keys"),
                                             std::string(incoming_orders::kJournalKeyName)));
  }
  // The till restarts: a new screen and journal, nothing kept in memory.
  void Restart() {
    screen_.reset();
    cache_ = NewJournal();
  }
  // Opens the screen and applies its journal read.
  void OpenRead() {
    Open();
    Answer();
  }
  // Opens the screen and checks the pass whose resolution is `resolution`.
  void Serve(const std::string& resolution) {
    Reply("POST", kResolvePath, {JsonReply(resolution)});
    if (!Screen().open) OpenRead();
    Type("Scan or type code", "123456");
    Press("Check pass");
    Answer();
  }
  // The action route answers each new key in turn, a repeated key as first.
  void Route(const std::string& path, std::vector<fakes::Reply> replies) {
    world_.Server().On("POST", path, ledger_.Route(path, fakes::InTurn(std::move(replies))));
  }
  // The first drawn text that begins so and holds `part`.
  std::string TextWith(std::string_view start, std::string_view part) const {
    for (const std::string& text : Texts()) {
      if (text.starts_with(start) && text.find(part) != std::string::npos) return text;
    }
    ADD_FAILURE() << "no text " << start << "…" << part;
    return {};
  }
  // Presses the button and lets its request run.
  void Act(std::string_view button) {
    Press(button);
    Answer();
  }
  // Clicks the n-th (from 0) text that reads so, as Press does.
  void PressNth(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text || seen++ != n) continue;
      driver_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      Frame();
      Frame();
      return;
    }
    ADD_FAILURE() << "no text " << text << " #" << n;
  }

  // The journal's rows as sqlite3 reads them from the database file.
  std::vector<std::string> JournalRows(std::string_view column = "key") const {
    return Sqlite(fmt::format("SELECT {} FROM settings WHERE key LIKE 'scheduled-request:%' ORDER BY key", column));
  }
  std::vector<std::string> Sqlite(const std::string& query) const {
    const std::string command = fmt::format("sqlite3 '{}' \"{}\"", world_.DB()->Path(), query);
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return lines;
    char line[8192];
    while (std::fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      lines.push_back(text);
    }
    pclose(out);
    return lines;
  }
  // Runs SQL on the database the screen's journal uses.
  void Sql(const std::string& statement) {
    ASSERT_TRUE(world_.DB()->Exec(Context::Background(), statement)) << statement;
  }

  testsupport::TempDir profile_;
  testsupport::CapturedLog log_;
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  fakes::IdempotencyLedger ledger_;
};

}  // namespace qb::incoming::testing
