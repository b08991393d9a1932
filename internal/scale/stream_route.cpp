#include <thread>
#include <variant>

#include "internal/localapi/responses.h"
#include "internal/scale/module.h"
#include "internal/scale/reading_queue.h"

namespace qb::scale {
namespace {

// Readings waiting to be sent; the driver drops what does not fit.
constexpr std::size_t kStreamQueue = 16;

}  // namespace

void Module::handleStream(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  std::shared_ptr<scale::Driver> driver = Driver();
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
  Status started = streams_.Submit([this, driver = std::move(driver), socket] { streamReadings(driver, socket); });
  if (!started) {
    logger_.Warn("scale: ws accept failed", {{"err", started.error()}});
    socket->End();
  }
}

void Module::streamReadings(std::shared_ptr<scale::Driver> driver, std::shared_ptr<httpserver::Stream> socket) {
  // Ends when the client leaves, at the request's time limit or when the server stops.
  auto [ctx, cancel] = WithCancel(socket->Done());
  ReadingQueue readings(kStreamQueue);
  std::jthread reader([&readings, &driver, ctx = ctx] { readings.End(driver->Stream(ctx, readings)); });
  while (auto next = readings.Next(ctx)) {
    if (const Error* ended = std::get_if<Error>(&*next)) {
      if (!(ctx.Done() && ended->Is(ErrCanceled))) logger_.Warn("scale: stream ended", {{"err", *ended}});
      break;
    }
    if (!socket->Send(Encode(std::get<WeightReading>(*next)))) break;
  }
  cancel();
  reader.join();
  socket->End();  // closes with 1000 and no reason
}

}  // namespace qb::scale
