/*
 * Runs StationSync against a scripted backend and a real settings and stations store, and checks
 * what readers see, what is saved and what is logged. Most tests script one reply, call Sync and
 * compare the getters with the JSON they sent. The restart tests build a second StationSync over
 * the same database with a new clock and call Hydrate, so what it knows can only have come from
 * disk. Replies are scripted before the call that uses them.
 */
#include "internal/modules/connect/store_config/station_sync.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

constexpr std::string_view kConfigPath = "/v1/api/brenk/config/";

// A store with a kitchen (numeric ID, hosted by the bar till, printers
// attached to two tills), a bar without printers hosted by this till, and a
// counter whose only printer sits on this till.
const std::string kStoreConfig = R"({
  "store_id": 7, "store_name": "Mama Put", "currency": "NGN", "country_code": "NG",
  "timezone": "Africa/Lagos",
  "stations": [
    {"id": 42, "name": "Kitchen", "host_device_id": "till-bar", "host_device_name": "Bar till",
     "printers": [
       {"printer_id": "p-slow", "name": "Kitchen 2", "role": "ticket", "priority": 2, "brenk_device_id": "till-front"},
       {"printer_id": "p-main", "name": "Kitchen 1", "role": "ticket", "priority": 1, "brenk_device_id": "till-front"},
       {"printer_id": "p-rcpt", "role": "receipt", "priority": 0}]},
    {"id": "bar", "name": "Bar", "host_device_id": "till-me", "printers": []},
    {"id": "counter", "name": "Counter",
     "printers": [{"printer_id": "p-c", "name": "Counter printer", "role": "ticket", "priority": 5,
                   "brenk_device_id": "till-me", "brenk_device_name": "This till"}]}],
  "tax": {"enabled": true, "home_jurisdiction_code": "NG", "is_inclusive": true, "rounding_strategy": "half_up",
          "places": 2, "lines": [{"rate": "7.5", "charge_base": "subtotal", "label": "VAT"}],
          "registrations": [{"jurisdiction_code": "NG", "number": "TIN-1"}]},
  "device": {"id": 9001, "name": "Front till"},
  "station_printing": {"mode": "distributed", "trigger": "on_pay", "failover_mode": "auto",
                       "failover_timeout_seconds": 15},
  "receipt_profile": {"settings_configured": true, "store_id": "7", "store_name": "Mama Put",
                      "settings": {"auto_print_enabled": true, "default_receipt_copies": 2}}
})";

// Supplies the pieces the tests share: a factory for syncs over one client and database, a
// scripted sync, and a direct look at the settings table that bypasses the cache code.
class StationSyncTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
  }

  // The null logo fetcher makes Sync skip its logo step. Two syncs made here share client_ and
  // db_, which is how a test plays a restart.
  std::unique_ptr<StationSync> NewSync(storetime::StoreClock& clock) {
    return std::make_unique<StationSync>(client_, db_, log_.Logger(), nullptr, clock);
  }

  // Syncs `sync` against one reply of the fake backend.
  Status SyncWith(StationSync& sync, std::string config) {
    // Scripts one reply for the one request that Sync makes.
    server_->Script("GET", std::string(kConfigPath), {Json(200, std::move(config))});
    return sync.Sync(ctx_);
  }

  std::string Setting(std::string_view key) {
    std::string value;
    auto read = db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = ?", key).Scan(value);
    // The marker tells a row that cannot be read, such as a deleted one, from a row holding an
    // empty value.
    return read ? value : "<none>";
  }

  // Passed to each sync in place of the default process-wide clock, so a zone set by one test does
  // not reach another.
  storetime::StoreClock clock_;
};

// The three scripted replies answer the three GetConfig calls in order: one good body, one with an
// ID of the wrong type and one error status.
TEST_F(StationSyncTest, GetConfigReadsIdsAsWrittenAndPrefixesItsFailures) {
  server_->Script("GET", std::string(kConfigPath),
                  {Json(200, R"({"stations":[{"id":42},{"id":"k-1"}],"logo":{"id":3,"url":"u","urls":{"a": 1}}})"),
                   Json(200, R"({"stations":[{"id":true}]})"), Json(503, "{}")});
  auto config = client_->GetConfig(ctx_);
  ASSERT_TRUE(config) << config.error().Message();
  ASSERT_EQ(config->Stations.size(), 2u);
  // A numeric ID turns into its decimal text, so 42 and "42" name the same station later on.
  EXPECT_EQ(config->Stations[0].ID, "42");
  EXPECT_EQ(config->Stations[1].ID, "k-1");
  ASSERT_TRUE(config->Logo);
  EXPECT_EQ(config->Logo->ID, "3");
  // The URL object is kept as its raw JSON text, including the space after the colon.
  EXPECT_EQ(config->Logo->URLs, R"({"a": 1})");
  EXPECT_FALSE(config->Tax);
  EXPECT_EQ(RequestsTo(std::string(kConfigPath))[0].Header("Authorization"), "FartiZuihsy device-access");

  // The message names the path to the bad element, and the whole reply fails because of that one
  // ID.
  EXPECT_EQ(client_->GetConfig(ctx_).error().Message(),
            "get config: unmarshal response: stations[0].id: FlexID: expected number or string, got true");
  EXPECT_TRUE(client_->GetConfig(ctx_).error().Message().starts_with("get config: "));
}

// Syncs once, takes the backend away, and then compares a second instance fed from the database
// with the first one, getter by getter.
TEST_F(StationSyncTest, ARestartWithoutTheBackendRoutesTaxesAndPrintsAsBefore) {
  auto synced = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*synced, kStoreConfig));
  EXPECT_EQ(clock_.Location().Name(), "Africa/Lagos");

  std::string stored_id;
  // Reads the table directly to show that the numeric ID 42 was stored as text.
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT station_id FROM stations WHERE name = 'Kitchen'").Scan(stored_id));
  EXPECT_EQ(stored_id, "42");
  EXPECT_EQ(Setting(kStoreTimezoneSetting), "Africa/Lagos");

  server_.reset();  // the backend is gone
  // A clock that no sync has touched, so the zone found in it below must come from Hydrate.
  storetime::StoreClock restarted_clock;
  auto restarted = NewSync(restarted_clock);
  ASSERT_TRUE(restarted->Hydrate(ctx_));
  // The failed fetch comes after Hydrate on purpose: the comparisons below then also show that it
  // leaves the hydrated state alone.
  EXPECT_FALSE(restarted->Sync(ctx_)) << "the fetch fails";

  EXPECT_EQ(restarted_clock.Location().Name(), "Africa/Lagos");
  EXPECT_EQ(restarted->GetStations(), synced->GetStations());
  // The IDs cover a station with its own host, one without printers, one hosted through its
  // printer, an unknown one and an empty one. No printer has the role "label", so it exercises the
  // fallback to other roles.
  for (std::string id : {"42", "bar", "counter", "unknown", ""}) {
    for (std::string role : {"ticket", "receipt", "label"}) {
      EXPECT_EQ(restarted->FindPrinterForStation(id, role), synced->FindPrinterForStation(id, role)) << id << role;
    }
    StationRoute before = synced->RouteStation(id), after = restarted->RouteStation(id);
    EXPECT_EQ(after.Station, before.Station) << id;
    EXPECT_EQ(after.TicketPrinterID, before.TicketPrinterID) << id;
    EXPECT_EQ(after.HostDeviceID, before.HostDeviceID) << id;
    EXPECT_EQ(after.HostDeviceName, before.HostDeviceName) << id;
  }
  EXPECT_EQ(restarted->HostedStations("till-me"), synced->HostedStations("till-me"));
  EXPECT_EQ(restarted->StationPrinting(), synced->StationPrinting());
  EXPECT_TRUE(restarted->DistributedPrinting());
  // The reply gives the device ID as the number 9001, and it comes back from the database as text.
  EXPECT_EQ(restarted->DeviceID(), "9001");
  EXPECT_EQ(restarted->GetTaxRuleset(), synced->GetTaxRuleset());
  ASSERT_TRUE(restarted->GetTaxRuleset());
  EXPECT_EQ(restarted->GetTaxRuleset()->Lines.at(0).Rate, "7.5");
  EXPECT_EQ(restarted->ReceiptProfile(), synced->ReceiptProfile());
  ASSERT_TRUE(restarted->ReceiptProfile());
  EXPECT_EQ(restarted->ReceiptProfile()->Settings.Copies, 2);
  EXPECT_TRUE(log_.Has("store timezone hydrated"));

  // Only what the cache keeps comes back; the store's own fields wait for a sync.
  auto hydrated = restarted->GetConfig();
  ASSERT_TRUE(hydrated);
  EXPECT_EQ(hydrated->Stations.size(), 3u);
  // The store name is not among the saved parts, so it is empty until a sync succeeds, while the
  // synced instance still has it.
  EXPECT_EQ(hydrated->StoreName, "");
  EXPECT_EQ(synced->GetConfig()->StoreName, "Mama Put");
}

// Checks the choice of printer first, then the route of a ticket, then the reverse question of
// which stations a till hosts.
TEST_F(StationSyncTest, PrintersAreChosenByRoleThenPriorityAndTicketsRouteToTheirHost) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, kStoreConfig));

  struct Case {
    std::string station, role, printer;
  };
  // For "42" the ticket printers have priorities 2 and 1, so p-main wins although it is listed
  // second. The role "label" matches none, so the lowest number of all, 0, gives p-rcpt. The
  // counter answers "receipt" with its one ticket printer.
  for (const Case& c : std::vector<Case>{{"42", "ticket", "p-main"},
                                         {"42", "receipt", "p-rcpt"},
                                         {"42", "label", "p-rcpt"},
                                         {"counter", "receipt", "p-c"},
                                         {"bar", "ticket", ""},
                                         {"unknown", "ticket", ""},
                                         {"", "ticket", ""}}) {
    EXPECT_EQ(sync->FindPrinterForStation(c.station, c.role), c.printer) << c.station << " " << c.role;
  }

  // The station's own host wins over the till its printer is attached to.
  StationRoute kitchen = sync->RouteStation("42");
  ASSERT_TRUE(kitchen.Station);
  EXPECT_EQ(kitchen.Station->Name, "Kitchen");
  EXPECT_EQ(kitchen.TicketPrinterID, "p-main");
  EXPECT_EQ(kitchen.HostDeviceID, "till-bar");
  EXPECT_EQ(kitchen.HostDeviceName, "Bar till");
  // Without a host of its own, the printer's till hosts.
  StationRoute counter = sync->RouteStation("counter");
  EXPECT_EQ(counter.HostDeviceID, "till-me");
  EXPECT_EQ(counter.HostDeviceName, "This till");
  // No printers: no printer and no host, even though the station names one.
  StationRoute bar = sync->RouteStation("bar");
  ASSERT_TRUE(bar.Station);
  EXPECT_EQ(bar.TicketPrinterID, "");
  EXPECT_EQ(bar.HostDeviceID, "");
  EXPECT_FALSE(sync->RouteStation("unknown").Station);

  // Bar counts through the host it names and has no printer name to give. Counter names no host
  // and counts through the till its printer is attached to. The result follows the order of the
  // configuration.
  EXPECT_EQ(sync->HostedStations("till-me"),
            (std::vector<HostedStation>{{"Bar", ""}, {"Counter", "Counter printer"}}));
  EXPECT_EQ(sync->HostedStations("till-bar"), (std::vector<HostedStation>{{"Kitchen", "Kitchen 1"}}));
  // Kitchen's ticket printers are attached to till-front, but its own host till-bar takes
  // precedence, so till-front hosts nothing.
  EXPECT_TRUE(sync->HostedStations("till-front").empty());
  EXPECT_TRUE(sync->HostedStations("").empty());
}

// Printers b and c tie at 3 for tickets, and a and d tie at 1 for receipts, so the first of each
// pair must win.
TEST_F(StationSyncTest, EqualPrioritiesGoToTheFirstListed) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, R"({"stations":[{"id":"s","printers":[
    {"printer_id":"a","role":"receipt","priority":1},{"printer_id":"b","role":"ticket","priority":3},
    {"printer_id":"c","role":"ticket","priority":3},{"printer_id":"d","role":"receipt","priority":1}]}]})"));
  EXPECT_EQ(sync->FindPrinterForStation("s", "ticket"), "b");
  EXPECT_EQ(sync->FindPrinterForStation("s", "receipt"), "a");
  // No printer has this role, so all four compete and the tie at 1 goes to a.
  EXPECT_EQ(sync->FindPrinterForStation("s", "other"), "a");
  // Routing asks for the ticket role, so b is chosen even though a has a lower number.
  EXPECT_EQ(sync->RouteStation("s").TicketPrinterID, "b");
}

// Neither Sync nor Hydrate has run, so each getter must answer with its empty value rather than
// fail.
TEST_F(StationSyncTest, NothingSyncedAnswersEmptyAndFailoverPromptsByDefault) {
  auto sync = NewSync(clock_);
  EXPECT_TRUE(sync->GetStations().empty());
  EXPECT_FALSE(sync->StationPrinting());
  EXPECT_FALSE(sync->DistributedPrinting());
  EXPECT_EQ(sync->DeviceID(), "");
  EXPECT_FALSE(sync->GetTaxRuleset());
  EXPECT_FALSE(sync->GetConfig());
  EXPECT_FALSE(sync->ReceiptProfile());

  struct Case {
    std::optional<StationPrintingConfig> printing;
    std::string mode;
  };
  // Of these inputs only the exact word "auto" is kept; a missing configuration, other capitals
  // and an empty mode give "prompt".
  for (const Case& c : std::vector<Case>{{std::nullopt, "prompt"},
                                         {StationPrintingConfig{.FailoverMode = "auto"}, "auto"},
                                         {StationPrintingConfig{.FailoverMode = "Auto"}, "prompt"},
                                         {StationPrintingConfig{.FailoverMode = ""}, "prompt"}}) {
    EXPECT_EQ(EffectiveFailoverMode(c.printing), c.mode);
  }

  // The capital D makes the comparison in DistributedPrinting fail.
  ASSERT_TRUE(SyncWith(*sync, R"({"station_printing":{"mode":"Distributed"}})"));
  EXPECT_FALSE(sync->DistributedPrinting()) << "only the exact word distributes";
}

// Separates two kinds of "no tax": disabled rules, which stay saved but are hidden from the
// getter, and absent rules, whose row is removed.
TEST_F(StationSyncTest, TaxRulesAreStoredDisabledOnesKeptButNotAppliedAndAbsentOnesDeleted) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, R"({"tax":{"enabled":false,"places":2}})"));
  EXPECT_FALSE(sync->GetTaxRuleset());
  EXPECT_NE(Setting(kTaxRulesetSetting), "<none>");

  // An empty object is a valid reply, so it replaces the earlier configuration instead of being
  // ignored.
  ASSERT_TRUE(SyncWith(*sync, "{}"));
  EXPECT_FALSE(sync->GetTaxRuleset());
  EXPECT_EQ(Setting(kTaxRulesetSetting), "<none>");
  // Unlike the tax row, these two are written even when the reply has nothing for them, as an
  // empty object and as null.
  EXPECT_EQ(Setting(kStationHostingSetting), "{}");
  EXPECT_EQ(Setting(kReceiptProfileSetting), "null");
}

// The first sync sets a good zone, and the second sends a name the clock refuses together with a
// new station.
TEST_F(StationSyncTest, AnUnknownTimeZoneKeepsThePreviousOneAndTheRestApplies) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, R"({"timezone":"Europe/Berlin"})"));
  ASSERT_TRUE(SyncWith(*sync, R"({"timezone":"Mars/Olympus","stations":[{"id":"s","name":"Grill"}]})"));
  EXPECT_EQ(clock_.Location().Name(), "Europe/Berlin");
  // The refused name must not reach the database either, or the next start would try it again.
  EXPECT_EQ(Setting(kStoreTimezoneSetting), "Europe/Berlin");
  EXPECT_TRUE(log_.Has("store timezone not applied"));
  // Stations are swapped in before the zone is tried, so the refusal comes too late to affect
  // them.
  ASSERT_TRUE(sync->FindStation("s"));
  EXPECT_EQ(sync->FindStation("s")->Name, "Grill");
}

// The first reply leaves station a as the known good state; the second lists b twice and also
// changes the printing mode, to show that only the stations are held back.
TEST_F(StationSyncTest, RepeatedStationIdsKeepThePreviousStationsInMemoryAndOnDisk) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, R"({"stations":[{"id":"a","name":"Old"}]})"));
  ASSERT_TRUE(SyncWith(*sync, R"({"stations":[{"id":"b","name":"One"},{"id":"b","name":"Two"}],
                                  "station_printing":{"mode":"distributed"}})"));
  EXPECT_TRUE(log_.Has("station config names a station twice; keeping the previous stations"));
  ASSERT_EQ(sync->GetStations().size(), 1u);
  EXPECT_EQ(sync->GetStations()[0].Name, "Old");
  EXPECT_TRUE(sync->DistributedPrinting()) << "the rest of the configuration applies";

  storetime::StoreClock restarted_clock;
  auto restarted = NewSync(restarted_clock);
  ASSERT_TRUE(restarted->Hydrate(ctx_));
  // Equal lists show that the database kept station a as well, since this instance has read
  // nothing else.
  EXPECT_EQ(restarted->GetStations(), sync->GetStations());
}

// Sync returns on the fetch error before it takes the lock, so the three stations and the store
// name of the earlier reply must survive.
TEST_F(StationSyncTest, AFailedFetchChangesNothing) {
  auto sync = NewSync(clock_);
  ASSERT_TRUE(SyncWith(*sync, kStoreConfig));
  server_->Script("GET", std::string(kConfigPath), {Json(500, "{}")});
  auto failed = sync->Sync(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("get config: "));
  EXPECT_EQ(sync->GetStations().size(), 3u);
  EXPECT_EQ(sync->GetConfig()->StoreName, "Mama Put");
}

// Writes rows by hand, because the damaged values here are not ones a sync would save. Printers of
// '[{' are broken JSON, while an empty text and null are accepted.
TEST_F(StationSyncTest, HydrateSkipsAStationWithBrokenPrintersAndKeepsTheRest) {
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO stations (station_id, name, printers) VALUES "
                              "('a', 'Bad', '[{'), ('b', 'Empty', ''), ('c', 'Null', 'null')"));
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO settings (key, value) VALUES ('station_hosting', '{\"device\":{\"id\":\"d\"}}'),"
                              " ('tax_ruleset', 'nope')"));
  auto sync = NewSync(clock_);
  // Still succeeds: one bad station and bad tax rules are logged, and only a failure to read the
  // stations as a whole would be returned.
  ASSERT_TRUE(sync->Hydrate(ctx_));
  ASSERT_EQ(sync->GetStations().size(), 2u);
  // Station a is dropped, so b moves to the front.
  EXPECT_EQ(sync->GetStations()[0].ID, "b");
  EXPECT_TRUE(log_.Has("hydrate station: bad printers json"));
  EXPECT_TRUE(log_.Has("hydrate tax ruleset json"));
  EXPECT_EQ(sync->DeviceID(), "d");
  ASSERT_TRUE(sync->GetConfig());
  // Restoring the hosting part creates the configuration and copies in the two stations loaded
  // before it.
  EXPECT_EQ(sync->GetConfig()->Stations.size(), 2u);
  // The saved hosting row holds a device but no printing part, so this stays empty although a
  // configuration exists.
  EXPECT_FALSE(sync->StationPrinting());
}

}  // namespace
}  // namespace qb::connect::testing
