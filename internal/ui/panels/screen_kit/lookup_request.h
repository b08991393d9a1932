#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/logging/logger.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/screen_kit/latest_request.h"
#include "internal/ui/panels/screen_kit/lookup_host.h"

namespace qb::auth {
class Module;
}

namespace qb::screen_kit {

// The staff GET of a lookup screen, in its task. Without a selected store
// the outcome is "No store selected" and nothing is sent; else `makePath`
// turns the store's ID, escaped as one path segment, into the request, and
// the outcome is the reply read by `read` (which logs the records it leaves
// out to `log`), or `failurePrefix` followed by the error's text.
template <typename Reply, typename MakePath>
LookupOutcome<Reply> RunLookup(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                               std::string_view failurePrefix, MakePath makePath,
                               Result<Reply> (*read)(const jsonx::Value& reply, const jsonx::RecordListLog& log),
                               const jsonx::RecordListLog& log);

// What names a lookup: its task in the logs, the prefix of its failures, and
// the list it reads.
struct LookupTexts {
  std::string_view task;
  std::string_view failurePrefix;
  std::string_view list;
};

// Frame thread: starts the newest request of `requests` (cancelling the one
// before) as a task on the host's pool that runs RunLookup, stages its
// outcome and asks for a redraw. The task is handed `makePath` with the
// inputs it captured, and nothing else of the screen.
template <typename Reply, typename MakePath>
void StartLookup(const std::shared_ptr<LatestRequest<Reply>>& requests, LookupHost host, const logging::Logger& logger,
                 std::shared_ptr<auth::Module> auth, LookupTexts texts, MakePath makePath,
                 Result<Reply> (*read)(const jsonx::Value& reply, const jsonx::RecordListLog& log)) {
  auto [generation, ctx] = requests->Start();
  host.window->RequestRedraw();
  auto lookup = [requests, window = host.window, auth = std::move(auth), generation, ctx = std::move(ctx),
                 prefix = std::string(texts.failurePrefix), makePath = std::move(makePath), read,
                 log = jsonx::RecordListLog{logger, std::string(texts.list)}] {
    requests->Finish(generation, RunLookup<Reply>(ctx, auth, prefix, makePath, read, log));
    window->RequestRedraw();
  };
  if (Status started = telemetry::SafeGo(*host.tasks, logger, std::string(texts.task), std::move(lookup)); !started) {
    requests->Finish(generation, std::unexpected(std::string(texts.failurePrefix) + started.error().Message()));
  }
}

// The selected store's ID as one path segment; none without a store.
std::optional<std::string> StoreSegment(const std::shared_ptr<auth::Module>& auth);
// The selected store's currency; empty without a store.
std::string StoreCurrency(const std::shared_ptr<auth::Module>& auth);
// GETs `path` in the staff form through the sign-in service's client.
[[nodiscard]] Status StaffGet(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                              std::string_view path, const std::function<Status(const jsonx::Value&)>& out);

// For ObjectReader::Scalar: a number's literal text or a string's text,
// kept as it came ("12.50" stays "12.50", an ID beyond 64 bits stays whole).
inline Result<std::string> KeepText(std::string_view text) { return std::string(text); }

template <typename Reply, typename MakePath>
LookupOutcome<Reply> RunLookup(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                               std::string_view failurePrefix, MakePath makePath,
                               Result<Reply> (*read)(const jsonx::Value& reply, const jsonx::RecordListLog& log),
                               const jsonx::RecordListLog& log) {
  const std::optional<std::string> store = StoreSegment(auth);
  if (!store) return std::unexpected(std::string("No store selected"));
  Reply reply{};
  Status got = StaffGet(ctx, auth, makePath(*store), [&](const jsonx::Value& body) -> Status {
    auto decoded = read(body, log);
    if (!decoded) return Fail(decoded.error());
    reply = std::move(*decoded);
    return Ok();
  });
  if (!got) return std::unexpected(std::string(failurePrefix) + got.error().Message());
  return reply;
}

}  // namespace qb::screen_kit
