/*
 * Drives the router and the middleware chain with requests built in memory. The Echo handlers
 * answer their own name and the params they were given, so one body shows both which route was
 * picked and what it took from the path.
 */
#include "internal/httpserver/router.h"

#include <gtest/gtest.h>

#include "internal/httpserver/testing/recording_writer.h"

namespace qb::httpserver {
namespace {

using testing::RecordingWriter;

RecordingWriter Serve(const Router& router, std::string method, std::string path) {
  Request request{.method = std::move(method), .path = std::move(path)};
  RecordingWriter writer;
  router.Serve(request, writer);
  return writer;
}

Handler Echo(std::string name) {
  return [name = std::move(name)](Request& request, ResponseWriter& writer) {
    std::string text = name;
    for (const auto& [key, value] : request.params) text += " " + key + "=" + value;
    writer.Write(200, text);
  };
}

// "/api/v1/jobs/" splits into four segments, the last one empty, and so reaches "{id}";
// "/api/v1/jobs" has three and fits no route. "a%2Fb" arrives as "a/b" without counting as two
// segments.
TEST(RouterTest, MatchesMethodPathAndSegmentsThroughSubRouters) {
  Router jobs;
  jobs.Handle("GET", "/jobs/{id}", Echo("job"));
  jobs.Handle("GET", "/jobs/{id}/events", Echo("events"));
  Router root;
  root.Handle("GET", "/health", Echo("health"));
  root.Handle("POST", "/health", Echo("post health"));
  // Comes after the routes of `jobs` are added, because mounting copies them.
  root.Mount("/api/v1", jobs);

  struct Case {
    std::string method, path;
    int status;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", "/health", 200, "health"},
           {"POST", "/health", 200, "post health"},
           {"GET", "/api/v1/jobs/J1", 200, "job id=J1"},
           {"GET", "/api/v1/jobs/a%2Fb/events", 200, "events id=a/b"},
           {"GET", "/api/v1/jobs/", 200, "job id="},
           {"GET", "/api/v1/jobs", 404, "{\"error\":\"not found\"}\n"},
           {"GET", "/api/v1/jobs/J1/other", 404, "{\"error\":\"not found\"}\n"},
           {"GET", "/nowhere", 404, "{\"error\":\"not found\"}\n"},
       }) {
    RecordingWriter writer = Serve(root, c.method, c.path);
    EXPECT_EQ(writer.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(writer.body, c.body) << c.path;
  }
}

// Both routes fit the path but not the method, and "Allow" lists them in the order they were
// added.
TEST(RouterTest, AWrongMethodIs405WithTheMethodsOfThatPath) {
  Router root;
  root.Handle("GET", "/print/{id}", Echo("get"));
  root.Handle("POST", "/print/{id}", Echo("post"));
  RecordingWriter writer = Serve(root, "DELETE", "/print/7");
  EXPECT_EQ(writer.status, 405);
  EXPECT_EQ(writer.headers["allow"], "GET, POST");
  EXPECT_EQ(writer.headers["content-type"], "application/json");
  EXPECT_EQ(writer.body, "{\"error\":\"method not allowed\"}\n");
}

// DefaultHeader sits between the two layers and adds no letter, so "ab" shows the order of the
// others. It sets its value on the way in, and the handler's later "text/event-stream" replaces
// it.
TEST(ChainTest, LayersRunOutermostFirstAndDefaultHeadersYieldToTheHandler) {
  std::string order;
  auto layer = [&order](std::string name) -> Middleware {
    // `order` is held by reference, so it must outlive the chained handler; the name is copied.
    return [&order, name](Handler next) -> Handler {
      return [&order, name, next](Request& request, ResponseWriter& writer) {
        order += name;
        next(request, writer);
      };
    };
  };
  Handler chained = Chain({layer("a"), DefaultHeader("Content-Type", "application/json"), layer("b")},
                          [](Request&, ResponseWriter& writer) {
                            writer.SetHeader("Content-Type", "text/event-stream");
                            writer.Write(200, "");
                          });
  Request request;
  RecordingWriter writer;
  chained(request, writer);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(writer.headers["content-type"], "text/event-stream");
}

}  // namespace
}  // namespace qb::httpserver
