/*
 * Gathers the health record on a background task and waits for it no longer than a time budget.
 * Collect puts the uptime into a base record, starts a task that fills in the rest on a copy, and
 * waits on a slot both sides share; if the context ends first, it returns the base record instead.
 * The task holds the shared state by shared_ptr, so it can finish after the caller has gone. A
 * source that throws or cannot be read costs its own field or count, not the whole record.
 */
#include "internal/modules/connect/diagnostics_collector.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>

#include "internal/base/text.h"
#include "internal/clock/done_watch.h"
#include "internal/config/provider.h"
#include "internal/modules/connect/system_version.h"
#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {
namespace {

const clock::SystemTime kProcessStart = std::chrono::system_clock::now();

constexpr std::chrono::milliseconds kDefaultBudget{2000};
constexpr std::size_t kMaxAddressBytes = 64;
constexpr std::size_t kMaxPeripherals = 20;
constexpr std::size_t kMaxPeripheralNameBytes = 120;
constexpr std::array<std::string_view, 6> kPeripheralKinds = {"scale",       "scanner",          "card_reader",
                                                              "cash_drawer", "customer_display", "other"};

// One COUNT query of a pending count; the counts of a group are added up.
struct CountSource {
  std::string_view label;
  std::string_view sql;
};

// A row counts while its state matches the query, so a new open state has to be added here or its
// rows go uncounted. The label only names the table in the log when its query fails.
constexpr std::array<CountSource, 6> kPendingSync = {{
    {"offline_orders", "SELECT COUNT(*) FROM offline_orders WHERE status IN ('queued','syncing','failed')"},
    {"order_voids",
     "SELECT COUNT(*) FROM order_voids WHERE phase IN ('sending','queued_request','queued_offline','stranded')"},
    {"order_void_returns", "SELECT COUNT(*) FROM order_void_returns WHERE synced = 0 AND local_only = 0"},
    {"label_writeback_queue", "SELECT COUNT(*) FROM label_writeback_queue WHERE status = 'pending'"},
    {"material_label_writeback_queue", "SELECT COUNT(*) FROM material_label_writeback_queue WHERE status = 'pending'"},
    // An asset edit refused for good keeps synced_at NULL but is no longer open.
    {"asset_label_writeback_queue",
     "SELECT COUNT(*) FROM asset_label_writeback_queue WHERE synced_at IS NULL AND status = 'pending'"},
}};

constexpr std::array<CountSource, 2> kPendingPrint = {{
    {"print_jobs",
     "SELECT COUNT(*) FROM print_jobs WHERE status IN ('pending','rendering','printing','retrying','held')"},
    {"receipt_jobs",
     "SELECT COUNT(*) FROM receipt_jobs WHERE status IN ('queued','rendering','printing','retrying','held')"},
}};

// The one record a collection task delivers; nobody may be waiting any more.
struct Delivery {
  // Guards `record`, which the task writes and the waiting caller takes.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Diagnostics> record;
};

std::string Cut(std::string_view text, std::size_t limit) { return std::string(utf8::CutToBytes(text, limit)); }

}  // namespace

// Owned jointly by the collector and the tasks it started. Everything but `peripherals` is set in
// the constructor and only read after that, which is why one lock for that function is enough.
struct DiagnosticsCollector::Shared {
  std::shared_ptr<store::Store> store;
  std::optional<logging::Logger> logger;
  std::function<std::string()> osVersion;
  std::function<std::string(const Context&)> localIP;
  std::shared_ptr<const clock::Clock> clock;
  std::chrono::milliseconds budget;
  std::string localIPProbe;

  mutable std::shared_mutex peripheralsMu;
  PeripheralsFunc peripherals;

  logging::Logger Logger() const { return logger ? *logger : logging::Default(); }

  std::int64_t UptimeSeconds() const {
    const clock::SystemTime now = clock ? clock->Now() : std::chrono::system_clock::now();
    // Parts of a second are dropped: 90.9 s gives 90. A wall clock set back before the start would
    // give a negative figure, which becomes 0.
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - kProcessStart).count());
  }

  // The field's text, or empty when producing it threw.
  std::string Guarded(std::string_view field, const std::function<std::string()>& produce) const {
    try {
      return produce();
    } catch (...) {
      Logger().Debug("heartbeat diagnostics field failed",
                     {{"field", field}, {"panic", telemetry::CaughtPanic().value}});
      return {};
    }
  }

  std::vector<Peripheral> Peripherals() const {
    PeripheralsFunc current;
    {
      // Copies the function and lets go of the lock before calling it, so a slow function does not
      // hold up SetPeripheralsFunc.
      std::shared_lock lock(peripheralsMu);
      current = peripherals;
    }
    if (!current) return {};
    std::vector<Peripheral> reported;
    try {
      reported = current();
    } catch (...) {
      Logger().Debug("heartbeat diagnostics peripherals failed", {{"panic", telemetry::CaughtPanic().value}});
      return {};
    }
    // The first twenty are kept; the rest are dropped before any name is trimmed.
    if (reported.size() > kMaxPeripherals) reported.resize(kMaxPeripherals);
    for (Peripheral& peripheral : reported) {
      // The match is exact, so "Scale" becomes "other".
      if (std::ranges::find(kPeripheralKinds, peripheral.Kind) == kPeripheralKinds.end()) peripheral.Kind = "other";
      // Trimmed first, so that outer blanks do not use up the 120 bytes.
      peripheral.Name = Cut(utf8::TrimWhiteSpace(peripheral.Name), kMaxPeripheralNameBytes);
    }
    return reported;
  }

  // The sum of the group's counts that could be read; none when none could.
  std::optional<std::int64_t> Count(const Context& ctx, std::string_view field,
                                    std::span<const CountSource> sources) const {
    if (!store) return std::nullopt;
    std::optional<std::int64_t> sum;
    for (const CountSource& source : sources) {
      std::int64_t count = 0;
      if (auto read = store->QueryRow(ctx, source.sql).Scan(count); !read) {
        Logger().Debug("heartbeat diagnostics count failed",
                       {{"field", field}, {"source", source.label}, {"error", read.error()}});
        continue;
      }
      // The first count read turns none into a number: empty tables give 0, while a group with no
      // readable table stays none. With counts of 3 and 4 and one failed query the sum is 7.
      sum = sum.value_or(0) + std::max<std::int64_t>(count, 0);
    }
    return sum;
  }

  // Everything but the uptime, filled into a copy of the base record.
  Diagnostics Fill(Diagnostics record, const Context& ctx) const {
    // The sources are read one after another, so one that blocks holds back those after it, and a
    // record that comes too late is dropped whole, fields already read included.
    record.OSVersion = Guarded("os_version", [&] {
      return osVersion ? Cut(utf8::TrimWhiteSpace(osVersion()), kMaxVersionBytes) : SystemVersion();
    });
    record.LocalIP = Cut(Guarded("local_ip", [&] { return localIP ? localIP(ctx) : DetectLocalIP(ctx, localIPProbe); }),
                         kMaxAddressBytes);
    record.Peripherals = Peripherals();
    record.PendingSyncCount = Count(ctx, "pending_sync_count", kPendingSync);
    record.PendingPrintCount = Count(ctx, "pending_print_count", kPendingPrint);
    return record;
  }
};

clock::SystemTime ProcessStartTime() { return kProcessStart; }

void DiagnosticsOptions::ApplyConfig(const config::Provider& section) {
  // A blank setting leaves the probe as it was.
  const std::string probe(TrimSpace(section.GetString("local_ip_probe")));
  if (!probe.empty()) local_ip_probe = probe;
}

DiagnosticsCollector::DiagnosticsCollector(DiagnosticsOptions options) : shared_(std::make_shared<Shared>()) {
  shared_->store = std::move(options.store);
  shared_->logger = std::move(options.logger);
  shared_->osVersion = std::move(options.os_version);
  shared_->localIP = std::move(options.local_ip);
  shared_->clock = std::move(options.clock);
  shared_->budget = options.budget > std::chrono::milliseconds::zero() ? options.budget : kDefaultBudget;
  shared_->localIPProbe = std::move(options.local_ip_probe);
  shared_->peripherals = std::move(options.peripherals);
}

void DiagnosticsCollector::SetPeripheralsFunc(PeripheralsFunc peripherals) {
  std::unique_lock lock(shared_->peripheralsMu);
  shared_->peripherals = std::move(peripherals);
}

Diagnostics DiagnosticsCollector::Collect(const Context& ctx) const {
  // Ends at the budget or when the caller's context ends, whichever comes first.
  auto [collect_ctx, cancel] = WithTimeout(ctx, shared_->budget);
  Diagnostics base;
  base.UptimeSeconds = shared_->UptimeSeconds();

  // The task owns everything it touches, since it may outlive this call and
  // the collector itself.
  auto delivery = std::make_shared<Delivery>();
  telemetry::SafeGo(shared_->Logger(), "diagnostics.collect", [shared = shared_, base, collect_ctx, delivery] {
    Diagnostics record = shared->Fill(base, collect_ctx);
    {
      // The lock ends before the notify, so the woken caller does not run straight into it.
      std::lock_guard lock(delivery->mu);
      delivery->record = std::move(record);
    }
    delivery->cv.notify_all();
  });

  std::optional<Diagnostics> delivered;
  {
    clock::detail::DoneWatch watch(collect_ctx, delivery);
    std::unique_lock lock(delivery->mu);
    // The wait ends with a record or with the context. A record that arrived just as the time ran
    // out is still used, since the slot is emptied either way.
    delivery->cv.wait(lock, [&] { return delivery->record.has_value() || watch.Ended(); });
    delivered = std::move(delivery->record);
  }
  // Ends the task's context too, so that a late task's remaining reads can see that nobody waits.
  cancel();
  if (delivered) return std::move(*delivered);

  shared_->Logger().Debug("heartbeat diagnostics timed out; sending the in-memory fields only",
                          {{"timeout", std::to_string(shared_->budget.count()) + "ms"}});
  base.OSVersion = SystemVersionIfRead();
  // None says that the list was not obtained in time, as opposed to the empty list given when
  // there is no function or it throws.
  base.Peripherals = std::nullopt;
  return base;
}

}  // namespace qb::connect
