/*
 * Streams a print job's status to a client as server-sent events. The request handler sends the
 * current status at once and, unless it is final, hands the stream to the followers. From there a
 * timer and a pooled read take turns: the timer submits a read, the read sends an event if the
 * status changed, and then arms the next timer. The stopped flag, guarded by the mutex, breaks
 * this cycle at shutdown.
 */
#include "internal/localapi/job_events.h"

#include <array>

#include "internal/localapi/responses.h"
#include "internal/localapi/server.h"
#include "internal/modules/print/jobs/receipt_spooler.h"

namespace qb::localapi {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(500);

}  // namespace

bool EndsEventStream(std::string_view status) {
  constexpr std::array<std::string_view, 4> kFinal = {print::kReceiptPrinted, print::kReceiptFailed,
                                                       print::kReceiptSkipped, print::kReceiptSynced};
  return std::find(kFinal.begin(), kFinal.end(), status) != kFinal.end();
}

std::string JobEvent(const std::string& encoded_status) { return "data: " + encoded_status + "\n\n"; }

// The spooler and clock are held by reference, so both must outlive the follower. lastStatus needs
// no lock, as one poll arms the next only after its last use of it.
struct JobFollowers::Follower {
  std::shared_ptr<httpserver::Stream> stream;
  print::ReceiptSpooler& spooler;
  clock::Clock& clock;
  std::string jobID;
  std::string lastStatus;
};

void JobFollowers::Follow(std::shared_ptr<httpserver::Stream> stream, print::ReceiptSpooler& spooler,
                          clock::Clock& clock, std::string job_id, std::string last_status) {
  schedule(std::make_shared<Follower>(
      Follower{std::move(stream), spooler, clock, std::move(job_id), std::move(last_status)}));
}

void JobFollowers::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  // Called without the lock, because a running poll may enter schedule, which takes mu_; waiting
  // for it with mu_ held would deadlock.
  reads_.Stop();
}

void JobFollowers::schedule(const std::shared_ptr<Follower>& follower) {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  // The timer holds the follower, and with it the stream, until it runs.
  follower->clock.AfterFunc(kPollPeriod, [self = shared_from_this(), follower] {
    std::lock_guard lock(self->mu_);
    // Checked again, as the stop or the stream's end may have come in the 500 ms since arming;
    // returning here arms nothing further.
    if (self->stopped_ || follower->stream->Done().Done()) return;
    (void)self->reads_.Submit([self, follower] { self->poll(follower); });
  });
}

void JobFollowers::poll(const std::shared_ptr<Follower>& follower) {
  httpserver::Stream& stream = *follower->stream;
  auto job = follower->spooler.GetJob(stream.Done(), follower->jobID);
  if (!job || stream.Done().Done()) return stream.End();
  if (job->Status != follower->lastStatus) {
    stream.Send(JobEvent(Encode(JobStatusOf(*job))));
    follower->lastStatus = job->Status;
    if (EndsEventStream(job->Status)) return stream.End();
  }
  schedule(follower);
}

void Server::handleJobEvents(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  if (!deps_.Spooler) return writePlainError(writer, 503, "receipt spooler not available");
  const std::string id(request.Param("id"));
  if (id.empty()) return writePlainError(writer, 400, "job id is required");
  auto job = deps_.Spooler->GetJob(request.ctx, id);
  if (!job) return writePlainError(writer, JobNotFound(job.error()) ? 404 : 500, job.error().Message());

  // Errors are answered above, while the status can still be chosen; the stream opens with 200.
  writer.SetHeader("Content-Type", "text/event-stream");
  writer.SetHeader("Cache-Control", "no-cache");
  writer.SetHeader("Connection", "keep-alive");
  std::shared_ptr<httpserver::Stream> stream = writer.OpenStream(200);
  if (!stream) return;
  stream->Send(JobEvent(Encode(JobStatusOf(*job))));
  if (EndsEventStream(job->Status)) return stream->End();
  // Passing the status just sent keeps the first poll from repeating it.
  followers_->Follow(std::move(stream), *deps_.Spooler, clock_, id, job->Status);
}

}  // namespace qb::localapi
