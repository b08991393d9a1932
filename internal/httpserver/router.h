#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/httpserver/exchange.h"

namespace qb::httpserver {

// Routes by method and path. A pattern's "{name}" segment matches any one
// segment, the empty one included, and hands it over percent-decoded as the
// request's param. A path no route knows is answered 404; a known path with
// another method 405 with "Allow"; both as JSON errors.
class Router {
 public:
  void Handle(std::string method, std::string_view pattern, Handler handler);
  // Every route of `sub`, under `prefix`.
  void Mount(std::string_view prefix, const Router& sub);

  void Serve(Request& request, ResponseWriter& writer) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };

  std::vector<Route> routes_;
};

// Answers a JSON error {"error": text}, a newline after it.
void WriteError(ResponseWriter& writer, int status, std::string_view text);

}  // namespace qb::httpserver
