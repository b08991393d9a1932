#include <cstdint>
#include <optional>
#include <thread>
#include <variant>

#include "internal/localapi/responses.h"
#include "internal/scale/module.h"
#include "internal/scale/reading_queue.h"

namespace qb::scale {
namespace {

// Readings waiting to be sent; the driver drops what does not fit.
constexpr std::size_t kStreamQueue = 16;
// WebSocket close codes.
constexpr std::uint16_t kCloseInternalError = 1011;
constexpr std::uint16_t kCloseServiceRestart = 1012;

}  // namespace

void Module::handleStream(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  auto [driver, tenure] = driverAndTenure();
  if (!driver) return localapi::writeError(writer, 409, ErrNotConfigured.Message());
  // The server has refused foreign origins and hosts before this.
  std::shared_ptr<httpserver::Stream> socket = writer.AcceptWebSocket();
  if (!socket) {
    const Error refused(request.upgrade ? "the request was already answered" : "not a WebSocket upgrade");
    logger_.Warn("scale: ws accept failed", {{"err", refused}});
    return localapi::writeError(writer, 400, refused.Message());
  }
  // The stream goes on after the handler returns, so that it holds none of
  // the server's workers.
  Status started = streams_.Submit([this, driver = std::move(driver), tenure = std::move(tenure), socket] {
    streamReadings(driver, tenure, socket);
  });
  if (!started) {
    logger_.Warn("scale: ws accept failed", {{"err", started.error()}});
    socket->End();
  }
}

void Module::streamReadings(std::shared_ptr<scale::Driver> driver, Context tenure,
                            std::shared_ptr<httpserver::Stream> socket) {
  // Ends when the client leaves, at the request's time limit, when the
  // server stops or when the driver is replaced.
  auto [ctx, cancel] = WithCancel(socket->Done());
  Context::Registration replaced = tenure.OnDone(cancel);
  ReadingQueue readings(kStreamQueue);
  std::jthread reader([&readings, &driver, ctx = ctx] { readings.End(driver->Stream(ctx, readings)); });
  std::optional<Error> failed;
  while (auto next = readings.Next(ctx)) {
    if (const Error* ended = std::get_if<Error>(&*next)) {
      if (!(ctx.Done() && ended->Is(ErrCanceled))) {
        logger_.Warn("scale: stream ended", {{"err", *ended}});
        failed = *ended;
      }
      break;
    }
    if (!socket->Send(Encode(std::get<WeightReading>(*next)))) break;
  }
  cancel();
  reader.join();
  replaced.Reset();
  // A client told why comes back to the scale as it now is; one without a
  // working scale has nothing to come back for.
  if (tenure.Done()) return socket->EndWith(kCloseServiceRestart, "scale reconfigured");
  if (failed && !failed->Is(ErrNotConfigured)) return socket->EndWith(kCloseInternalError, "scale failing");
  socket->End();  // closes with 1000 and no reason
}

}  // namespace qb::scale
