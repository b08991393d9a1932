#pragma once

// A response writer that keeps what a handler answered, for tests of
// handlers and middleware without a connection.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/text.h"
#include "internal/httpserver/exchange.h"

namespace qb::httpserver::testing {

class RecordingWriter final : public ResponseWriter {
 public:
  void SetHeader(std::string_view name, std::string value) override {
    if (status == 0) headers[AsciiLower(name)] = std::move(value);
  }
  std::optional<std::string> GetHeader(std::string_view name) const override {
    auto found = headers.find(AsciiLower(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
  }
  void Write(int code, std::string text) override {
    if (status != 0) return;
    status = code;
    body = std::move(text);
  }
  std::shared_ptr<Stream> OpenStream(int) override { return nullptr; }
  std::shared_ptr<Stream> AcceptWebSocket() override { return nullptr; }
  bool Written() const override { return status != 0; }
  // This writer itself, owned by the test.
  std::shared_ptr<ResponseWriter> Defer() override {
    return std::shared_ptr<ResponseWriter>(std::shared_ptr<void>(), this);
  }

  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

}  // namespace qb::httpserver::testing
