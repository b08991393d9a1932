/*
 * Reads carry a generation number and the identity they were made for, and hand their outcome over
 * through the journal slot. applyJournal collects it on the frame and accepts it only while
 * generation and identity still match. A failed read and a task that could not start arrive the
 * same way, and both set recoveryBlocked.
 */
#include <utility>

#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"

// Reading the staff member's unconfirmed actions back from the journal, on
// a task of its own that never makes the screen busy.
namespace qb::incoming {

namespace {

journalLoad loadOf(int gen, const std::string& actor, const std::string& store) {
  journalLoad load;
  load.gen = gen;
  load.actor = actor;
  load.store = store;
  return load;
}

}  // namespace

void scheduledPanel::loadJournal(const std::string& forActor, const std::string& forStore) {
  ++loadGen;
  loading = true;
  // Captures copies and the shared slot instead of the panel, whose fields belong to the frame
  // thread.
  auto task = [slot = journal, cache = parts_.cache, gen = loadGen, forActor, forStore, window = parts_.window] {
    journalLoad load = loadOf(gen, forActor, forStore);
    auto [ctx, cancel] = WithTimeout(Context::Background(), kJournalCallLimit);
    Result<incoming_orders::ScheduledJournal> read = cache->LoadScheduledRequests(ctx, forActor, forStore);
    cancel();
    if (!read) {
      load.err = read.error();
    } else if (!read->Read) {
      // A read cut short could hide an unconfirmed action.
      load.err = read->Read.error();
    } else {
      load.reqs = std::move(read->Requests);
    }
    slot->put(std::move(load));
    window->RequestRedraw();
  };
  Status started = telemetry::SafeGo(*parts_.tasks, parts_.logger, "incoming.scheduled.journal", std::move(task));
  if (started) return;
  // Without this load, loading would stay true and retryScheduled would keep ignoring Retry.
  journalLoad refused = loadOf(loadGen, forActor, forStore);
  refused.err = started.error();
  journal->put(std::move(refused));
}

void scheduledPanel::applyJournal() {
  std::optional<journalLoad> load = journal->take();
  // A stale load leaves loading alone, because the flag now belongs to the newer read.
  if (!load || load->gen != loadGen || load->actor != actor || load->store != store) return;
  loading = false;
  recoveryBlocked = load->err.has_value();
  if (load->err) {
    showBanner(components::ToneDanger, "Couldn't read this till's unfinished actions",
               "Close and reopen this screen before serving anyone: " + load->err->Message());
    return;
  }
  pending = std::move(load->reqs);
}

}  // namespace qb::incoming
