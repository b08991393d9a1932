/*
 * Carries a station ticket whose printer hangs on another till to the backend and turns the answer
 * into a board row. A clear refusal fails over at once, while an answer that leaves the outcome
 * open starts a wait in a map shared under a mutex. A job event or the timer ends that wait;
 * whichever takes the entry out of the map acts on it, and the other finds nothing. Routing must
 * be set before tickets are relayed, and stopping ends the waits without settling them.
 */
#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/ids/uuid.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/checkout/receipts/receipt_service.h"

// Remote station tickets: the relay through the backend, the wait for its
// word when the answer was lost, and the failover to this till.
namespace qb::checkout {

namespace {

// Used when no timeout is configured or the configured one is zero or negative.
constexpr std::chrono::seconds kDefaultFailoverTimeout{10};
constexpr const char* kWaitingHere = "Waiting for you to print it here";
// Timer work waits here for its task; more than this many at once would mean
// the station tickets of dozens of sales expired together.
constexpr std::size_t kTimerWorkQueue = 256;

// The row of a relayed ticket as the backend's job shows it.
print::StationRow JobRow(const stationTicket& ticket, const std::string& host, const print::CloudJob& job) {
  print::StationRow row = initialStationRow(ticket);
  row.HostName = host;
  row.CloudJobID = job.ID;
  print::RowState state = print::RemoteRowState(job);
  // A job state that maps to no row state still means the backend has the ticket, so the row says
  // "sent".
  row.State = state.State.empty() ? "sent" : std::move(state.State);
  row.Detail = std::move(state.Detail);
  return row;
}

}  // namespace

// Stop may have been called before; the second run finds no subscriptions and no waits.
ReceiptService::~ReceiptService() { Stop(); }

// Must run before tickets go out, since routing_ is read elsewhere without a lock. The timers and
// the pool are created before the subscriptions, so they exist when the first event arrives.
// Without a bus nothing is subscribed, and open relays fail over instead of waiting.
void ReceiptService::SetStationRouting(StationRouting routing) {
  routing_ = std::move(routing);
  timers_ = deps_.Clock ? deps_.Clock : std::make_shared<clock::RealClock>();
  timerWork_ = std::make_unique<clock::TaskPool>(1, kTimerWorkQueue);
  if (!routing_.Bus) return;
  const auto handler = [this](const Context& ctx, const events::Event& event) { return onRelayJobEvent(ctx, event); };
  relaySubs_.push_back(routing_.Bus->Subscribe(connect::kJobUpdate.Key(), handler));
  relaySubs_.push_back(routing_.Bus->Subscribe(connect::kJobFailover.Key(), handler));
}

// Ends the service's background work in a fixed order: subscriptions, waits, timers, then the pool
// the timers hand their work to. Waits still open are dropped, neither failed over nor shown as
// settled.
void ReceiptService::Stop() {
  for (events::UnsubscribeFunc& unsubscribe : relaySubs_) unsubscribe();
  relaySubs_.clear();
  std::map<std::string, pendingRelay> pending;
  {
    std::lock_guard lock(relayMu_);
    // Set in the same locked step as the swap. A ticket that starts its wait at this moment is
    // either swapped out here or sees the flag and fails over.
    stopped_ = true;
    pending.swap(pendingRelays_);
  }
  // A timer that already fired hands its key to the pool, which finds it gone.
  for (auto& [key, relay] : pending) relay.timer.StopAndWait();
  if (timerWork_) timerWork_->Stop();
}

std::shared_ptr<print::StationBoard> ReceiptService::StationBoard() const { return routing_.Board; }

std::chrono::seconds ReceiptService::failoverTimeout() const {
  const std::chrono::seconds configured = routing_.FailoverTimeout ? routing_.FailoverTimeout() : std::chrono::seconds(0);
  return configured > std::chrono::seconds(0) ? configured : kDefaultFailoverTimeout;
}

// Tries the relay for at most RelayLimit and returns the row for its outcome. Without a relay, or
// while it is offline, no request is made and the ticket fails over at once.
print::StationRow ReceiptService::relayStationTicket(const Context& ctx, const stationTicket& ticket) {
  if (!routing_.Relay || routing_.Relay->Offline()) {
    return failoverStationTicket(ticket, "", "offline", ticket.decision.hostName);
  }
  // A copy gets the captured attribution. The ticket keeps its own payload, which a failover or a
  // local print uses later.
  print::ReceiptPayload document = ticket.payload;
  document.Attribution = deps_.Spooler->CaptureAttribution("local", ticket.reprintOf, document.Attribution);
  connect::RelayPrintJobRequest request{
      .IdempotencyKey = relayKey(ticket.key),
      .Kind = "station_ticket",
      .StationID = ticket.stationID,
      .OrderID = ids::IsUUID(ticket.dreskOrderID) ? std::optional(ticket.dreskOrderID) : std::nullopt,
      .Payload = print::ToJSON(document),
      .ReprintOf = ticket.reprintOf};
  auto [limited, cancel] = WithTimeout(ctx, deps_.RelayLimit);
  auto response = routing_.Relay->Relay(limited, request);
  cancel();
  return applyRelayResponse(ticket, response);
}

// Sorts the answer into four ways on: wait, fail over, show the remote job, or print here.
print::StationRow ReceiptService::applyRelayResponse(const stationTicket& ticket,
                                                     const Result<connect::RelayPrintJobResponse>& response) {
  if (!response) {
    const std::string error = response.error().Message();
    // With a timeout, for example, the backend may have taken the job after all. Failing over
    // right away could then print the ticket on two tills, so its word is awaited first.
    if (relayOutcomeUnknown(response.error())) {
      deps_.Logger.Warn("station relay unconfirmed, waiting for dresk before failing over",
                        {{"station", ticket.stationName}, {"order_number", ticket.orderNumber}, {"error", error}});
      return awaitRelay(ticket);
    }
    deps_.Logger.Warn("station relay failed, failing over to this till",
                      {{"station", ticket.stationName}, {"order_number", ticket.orderNumber}, {"error", error}});
    return failoverStationTicket(ticket, "", "relay_error", ticket.decision.hostName);
  }
  if (response->Route == "remote" && response->Job) {
    const print::CloudJob& job = *response->Job;
    const std::string host = response->TargetDevice && !response->TargetDevice->Name.empty()
                                 ? response->TargetDevice->Name
                                 : ticket.decision.hostName;
    // The backend has the job but has already given up on the host, so the ticket fails over under
    // that job's ID.
    if (!job.FailoverState.empty() && job.FailoverState != "none") {
      return failoverStationTicket(ticket, job.ID, job.FailoverReason.empty() ? "host_offline" : job.FailoverReason,
                                   host);
    }
    deps_.Logger.Info("station ticket relayed", {{"station", ticket.stationName},
                                                 {"host", host},
                                                 {"order_number", ticket.orderNumber},
                                                 {"job_id", job.ID}});
    return JobRow(ticket, host, job);
  }
  deps_.Logger.Info("dresk routed station ticket back to this till",
                    {{"station", ticket.stationName}, {"order_number", ticket.orderNumber}});
  // The background context keeps the caller's deadline and cancellation away from this submit.
  return submitStationTicket(Context::Background(), ticket, ticket.decision.printerID);
}

// Files the ticket under its relay key and starts its timer. The returned row says "sent", so the
// fan-out counts it as relayed while the outcome is still open.
print::StationRow ReceiptService::awaitRelay(const stationTicket& ticket) {
  if (!routing_.Bus) return failoverStationTicket(ticket, "", "relay_error", ticket.decision.hostName);
  const std::string key = relayKey(ticket.key);
  bool stopped = false;
  {
    // Checking stopped_ and adding the entry under one lock keeps Stop from missing a wait added
    // in between.
    std::lock_guard lock(relayMu_);
    stopped = stopped_;
    if (!stopped) {
      pendingRelay& pending = pendingRelays_[key];
      pending.timer.Stop();  // a ticket relayed again restarts its wait
      pending.t = ticket;
      // The timer only hands the expiry on: it runs on the clock's thread.
      pending.timer = timers_->AfterFunc(failoverTimeout(), [this, key] {
        if (!timerWork_->Submit([this, key] { expireRelay(key); })) expireRelay(key);
      });
    }
  }
  // Nothing will settle a wait once the service has stopped.
  if (stopped) return failoverStationTicket(ticket, "", "unconfirmed", ticket.decision.hostName);
  print::StationRow row = initialStationRow(ticket);
  row.State = "sent";
  row.Detail = "Checking with " + (ticket.decision.hostName.empty() ? std::string("the station's till")
                                                                     : ticket.decision.hostName) + "…";
  return row;
}

// The single way a settlement or an expiry gets hold of a wait. Removing it under the lock lets
// just one of them act. The timer is stopped without waiting, because the caller may be that
// timer's own callback.
std::optional<ReceiptService::pendingRelay> ReceiptService::takePendingRelay(const std::string& key) {
  std::lock_guard lock(relayMu_);
  auto it = pendingRelays_.find(key);
  if (it == pendingRelays_.end()) return std::nullopt;
  pendingRelay pending = std::move(it->second);
  pendingRelays_.erase(it);
  pending.timer.Stop();
  return pending;
}

// No word came in time, so the ticket is failed over and its one row merged into the batch on the
// board. A key that was settled or stopped meanwhile is ignored.
void ReceiptService::expireRelay(const std::string& key) {
  auto pending = takePendingRelay(key);
  if (!pending) return;
  print::StationRow row = failoverStationTicket(pending->t, "", "unconfirmed", pending->t.decision.hostName);
  if (routing_.Board && !pending->t.batchID.empty()) routing_.Board->Merge(pending->t.batchID, {row});
}

// Settles a wait with the backend's word, from a job update or a failover order. Events without a
// key, or with one nobody waits for, are accepted and ignored. Only the board row changes here; no
// failover is raised.
Status ReceiptService::onRelayJobEvent(const Context&, const events::Event& event) {
  print::CloudJob job;
  if (const auto* update = event.As<print::CloudJob>()) {
    job = *update;
  } else if (const auto* failover = event.As<print::CloudFailover>()) {
    job = failover->Job;
    // A failover order whose job does not say so yet is marked as pending, so that its row comes
    // out as rerouted and not as an ordinary remote job.
    if (job.FailoverState.empty() || job.FailoverState == "none") job.FailoverState = "pending";
  } else {
    return Ok();
  }
  if (job.IdempotencyKey.empty()) return Ok();
  auto pending = takePendingRelay(job.IdempotencyKey);
  if (!pending) return Ok();
  print::StationRow row = JobRow(pending->t, pending->t.decision.hostName, job);
  deps_.Logger.Info("unconfirmed station relay settled by dresk",
                    {{"station", pending->t.stationName}, {"job_id", job.ID}, {"status", job.Status}});
  if (routing_.Board && !pending->t.batchID.empty()) routing_.Board->Merge(pending->t.batchID, {row});
  return Ok();
}

// Hands the ticket to the failover manager and returns a rerouted row. Without a manager the
// ticket is submitted here with no printer named, so it still gets printed. The request carries
// the ticket's full key, not the shortened relay key.
print::StationRow ReceiptService::failoverStationTicket(const stationTicket& ticket, const std::string& job_id,
                                                        const std::string& reason, const std::string& host) {
  if (!routing_.Failover) return submitStationTicket(Context::Background(), ticket, "");
  print::FailoverRequest request;
  request.JobID = job_id;
  request.IdempotencyKey = ticket.key;
  request.StationID = ticket.stationID;
  request.StationName = ticket.stationName;
  request.OrderNumber = ticket.orderNumber;
  request.HostName = host;
  request.Reason = reason;
  request.Payload = ticket.payload;  // the mode is left to the manager
  routing_.Failover->Raise(request);
  print::StationRow row = initialStationRow(ticket);
  row.HostName = host;
  row.CloudJobID = job_id;
  row.State = "rerouted";
  row.Detail = kWaitingHere;
  return row;
}

}  // namespace qb::checkout
