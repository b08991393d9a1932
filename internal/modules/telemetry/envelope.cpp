/*
 * Turns an Event into the text of an envelope. PayloadJson builds the event's JSON, with StackJson
 * and ValueJson converting stacks and logged values, and EncodeEnvelope then puts the two header
 * lines in front. The payload is serialised first because the item header states its length.
 * Ordered JSON keeps the keys in the order in which they are written here.
 */
#include "internal/modules/telemetry/envelope.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "internal/timetext/timetext.h"

namespace qb::telemetry {

namespace {

using Json = nlohmann::ordered_json;

Json ValueJson(const logging::Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        // The empty alternative has to be mapped to null by hand; the other types go through the
        // library's own conversion.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      value);
}

// Frames go oldest first on the wire; ours are innermost first.
Json StackJson(const Stack& stack) {
  Json frames = Json::array();
  for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
    // Unknown details are left out rather than sent as empty text or zero. An address of 255 would
    // be written as "0xff".
    Json entry = Json::object();
    if (!frame->function.empty()) entry["function"] = frame->function;
    if (!frame->module.empty()) entry["package"] = frame->module;
    if (!frame->filename.empty()) entry["filename"] = frame->filename;
    if (frame->line > 0) entry["lineno"] = frame->line;
    if (frame->address != 0) entry["instruction_addr"] = fmt::format("{:#x}", frame->address);
    entry["in_app"] = frame->in_app;
    frames.push_back(std::move(entry));
  }
  return Json{{"frames", std::move(frames)}};
}

Json PayloadJson(const Event& event) {
  Json payload = {
      {"event_id", event.event_id},
      {"timestamp", timetext::FormatRFC3339Nano(event.timestamp)},
      {"platform", "native"},
      {"level", event.level},
      {"release", event.release},
      {"environment", event.environment},
      {"server_name", event.server_name},
      {"sdk", {{"name", kSdkName}, {"version", event.release}}},
  };
  if (!event.message.empty()) payload["message"] = event.message;
  if (!event.tags.empty()) payload["tags"] = event.tags;
  if (!event.contexts.empty()) {
    Json contexts = Json::object();
    for (const auto& [name, fields] : event.contexts) {
      Json context = Json::object();
      // If a key occurs twice, the later value replaces the earlier one.
      for (const auto& [key, value] : fields) context[key] = ValueJson(value);
      contexts[name] = std::move(context);
    }
    payload["contexts"] = std::move(contexts);
  }
  // An event carries either its exceptions or the thread's stack: when both are set, the thread's
  // stack is not sent.
  if (!event.exceptions.empty()) {
    Json values = Json::array();
    for (const ExceptionInfo& exception : event.exceptions) {
      Json entry = {{"type", exception.type}, {"value", exception.value}};
      if (!exception.stack.empty()) entry["stacktrace"] = StackJson(exception.stack);
      values.push_back(std::move(entry));
    }
    payload["exception"] = {{"values", std::move(values)}};
  } else if (!event.thread_stack.empty()) {
    Json thread = {{"current", true}, {"stacktrace", StackJson(event.thread_stack)}};
    payload["threads"] = {{"values", Json::array({std::move(thread)})}};
  }
  return payload;
}

// Invalid UTF-8 in a message must not lose the whole report.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string EncodeEnvelope(const Event& event, std::chrono::system_clock::time_point sent_at) {
  // The length must count the bytes actually sent, so it is taken from this finished string, after
  // invalid UTF-8 has been replaced, and without the closing newline. Line breaks inside texts are
  // escaped by the JSON, so each part stays on one line.
  const std::string payload = Dump(PayloadJson(event));
  Json header = {{"event_id", event.event_id}, {"sent_at", timetext::FormatRFC3339Nano(sent_at)}};
  Json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return Dump(header) + "\n" + Dump(item) + "\n" + payload + "\n";
}

}  // namespace qb::telemetry
