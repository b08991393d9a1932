/*
 * Checks which text, log record, code and field errors come out of a reply's status and body. The
 * fixture puts a recording logger in place of the default one before each test and restores the
 * old one afterwards, so the records counted are the test's own. Replies are made through
 * NewAPIError, as in real use, and read back from the error that carries them.
 */
#include "internal/modules/connect/client/api_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/logging/logger.h"
#include "internal/testsupport/testsupport.h"

namespace qb::connect {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Catches what goes to the default logger while a test runs.
class APIErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old logger has to be saved before it is replaced, or TearDown would put the recording
    // one back and later tests would log into it.
    saved_ = logging::Default();
    logging::SetDefault(logging::Logger(records_));
  }
  void TearDown() override { logging::SetDefault(saved_); }

  // The error is kept in errors_ because the returned reference points into the detail it holds.
  // The URL lies on no credentials route, so bodies are logged, and its query holds a token that
  // the log must leave out.
  const APIError& Reply(int status, std::string body) {
    errors_.push_back(NewAPIError(status, std::move(body), "https://api.example.com/v1/x/?token=secret", "GET"));
    return *AsAPIError(errors_.back());
  }
  std::vector<logging::Record> Logged() const { return records_->WithMessage("API error"); }

  std::shared_ptr<testsupport::RecordingHandler> records_ = std::make_shared<testsupport::RecordingHandler>();
  logging::Logger saved_ = logging::Discard();
  std::vector<Error> errors_;
};

TEST_F(APIErrorTest, StatusTextsWhenTheBodyHasNoMessage) {
  // 500 and 503 share one text, and 418 stands for the statuses without a text of their own.
  const std::pair<int, std::string> cases[] = {
      {400, "Invalid request. Please check your input and try again."},
      {401, "Authentication failed. Please sign in again."},
      {403, "Access denied. Your session may have expired — please sign in again."},
      {404, "Service not found. Please check your connection and try again."},
      {409, "This device is already paired."},
      {429, "Too many attempts. Please wait a moment and try again."},
      {500, "The server is temporarily unavailable. Please try again later."},
      {503, "The server is temporarily unavailable. Please try again later."},
      {418, "Request failed (error 418). Please try again."},
  };
  for (const auto& [status, text] : cases) {
    // "plain text" is no JSON, so the text can only come from the status.
    EXPECT_EQ(Reply(status, "plain text").Error(), text) << status;
    EXPECT_EQ(errors_.back().Message(), text);
  }
}

TEST_F(APIErrorTest, MessageComesFromTheBodyWhenEveryKnownKeyIsText) {
  // The empty "message" is passed over and "detail" wins over "error", which comes after it.
  EXPECT_EQ(Reply(400, R"({"message":"","detail":"bad qty","error":"x"})").Error(), "bad qty");
  EXPECT_EQ(Reply(400, R"({"Error":"upper"})").Error(), "upper") << "keys match regardless of case";
  // "message" alone would do, but the object under "detail" voids it.
  EXPECT_EQ(Reply(400, R"({"message":"m","detail":{"field":"qty"}})").Error(),
            "Invalid request. Please check your input and try again.");
  EXPECT_EQ(Reply(400, R"(["message"])").jsonMessage(), "");
}

TEST_F(APIErrorTest, LoggedOncePerErrorWithHTMLAndLongBodiesShortened) {
  const APIError& page = Reply(502, "<!doctype html><html><body>Bad gateway</body></html>");
  EXPECT_EQ(page.Error(), "The server is temporarily unavailable. Please try again later.");
  (void)page.Error();
  Reply(500, std::string(600, 'b'));
  // This body brings its own message, so it leaves no record and the count below stays at two.
  Reply(400, R"({"message":"has its own text"})");

  auto logged = Logged();
  ASSERT_EQ(logged.size(), 2u) << "once per error, however often its text is read";
  EXPECT_EQ(testsupport::AttrOf(logged[0], "body"), logging::Value(std::string("[HTML response, 52 bytes]")));
  EXPECT_EQ(testsupport::AttrOf(logged[0], "url"), logging::Value(std::string("https://api.example.com/v1/x/")));
  EXPECT_EQ(testsupport::AttrOf(logged[0], "status"), logging::Value(std::int64_t{502}));
  EXPECT_EQ(testsupport::AttrOf(logged[1], "body"), logging::Value(std::string(500, 'b') + "…"));
  EXPECT_EQ(logged[0].level, logging::Level::kError);
}

// A cut never splits a character.
TEST_F(APIErrorTest, ALongBodyIsCutAtACharacter) {
  // The two-byte character takes up bytes 500 and 501, so a plain cut at 500 would keep its first
  // half.
  Reply(500, std::string(499, 'b') + "\xC3\xA9 and more");
  auto logged = Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(testsupport::AttrOf(logged[0], "body"), logging::Value(std::string(499, 'b') + "…"));
}

// A refused pairing, token refresh, sign-in or session may carry a
// credential all the same: the log names the reply, never its body.
TEST_F(APIErrorTest, RepliesOfEndpointsThatCarryCredentialsAreLoggedWithoutTheirBody) {
  // The body is no JSON and so gives no message, which makes each reply below reach the log. It is
  // 23 bytes long, the figure the withheld text reports.
  const std::string body = "device_token=tok-secret";
  // Two paths go on past the listed route and the last has a base path before it, so a match on
  // the whole path or only on its start would miss them.
  for (std::string_view path : {"/v1/public/brenk/pair/", "/v1/public/brenk/token/refresh/",
                                "/v1/public/auth/magic-link/verify/", "/v1/api/auth/sessions/current/",
                                "/backend/v1/public/brenk/pair/"}) {
    errors_.push_back(NewAPIError(400, body, "https://api.example.com" + std::string(path) + "?code=1", "POST"));
  }
  // The counterexample: an endpoint outside the listed routes, whose body is logged in full as the
  // sixth record.
  errors_.push_back(NewAPIError(400, body, "https://api.example.com/v1/api/brenk/heartbeat/", "POST"));
  auto logged = Logged();
  ASSERT_EQ(logged.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(testsupport::AttrOf(logged[i], "body"), logging::Value(std::string("[withheld: credentials endpoint, 23 bytes]")))
        << i;
    EXPECT_EQ(testsupport::AttrOf(logged[i], "status"), logging::Value(std::int64_t{400}));
  }
  EXPECT_EQ(testsupport::AttrOf(logged[5], "body"), logging::Value(body));
}

TEST_F(APIErrorTest, CodeValidationErrorsAndFieldErrors) {
  // One body serves all three accessors. In "errors" the number, the record with an empty message
  // and the empty text are to be skipped; "mixed" starts with a text, but its number voids the
  // whole list.
  const APIError& reply =
      Reply(422, R"({"code":"INVALID","errors":["a",{"message":"b","field":"x"},5,{"message":""},""],)"
                 R"("name":["too long","other"],"phone":"bad","empty":[],"mixed":["t",1]})");
  EXPECT_EQ(reply.Code(), "INVALID");
  EXPECT_THAT(reply.ValidationErrors(), ElementsAre("a", "b"));
  EXPECT_EQ(reply.fieldError("name"), "too long");
  EXPECT_EQ(reply.fieldError("phone"), "bad");
  EXPECT_EQ(reply.fieldError("empty"), "");
  EXPECT_EQ(reply.fieldError("mixed"), "");
  EXPECT_EQ(reply.fieldError("absent"), "");

  EXPECT_EQ(Reply(400, R"({"code":7})").Code(), "");
  EXPECT_EQ(Reply(400, "<html>").Code(), "");
  EXPECT_THAT(Reply(400, R"({"errors":"not a list"})").ValidationErrors(), IsEmpty());
}

TEST_F(APIErrorTest, FoundThroughWrapsButBareOnlyUnwrapped) {
  Reply(404, "{}");
  // Wrapping changes the message but keeps the detail, so AsAPIError still finds the reply while
  // BareAPIError does not.
  const Error wrapped = Wrap(errors_.back(), "pair");
  EXPECT_NE(AsAPIError(wrapped), nullptr);
  EXPECT_EQ(BareAPIError(wrapped), nullptr);
  EXPECT_NE(BareAPIError(errors_.back()), nullptr);
  EXPECT_EQ(AsAPIError(Error("http request: refused")), nullptr);
}

// Only a reply a later try cannot pass is a refusal; an outage, a slow or
// busy backend and no reply at all may pass next time.
TEST_F(APIErrorTest, RefusalsAreTheClientErrorsOtherThanTimeOutAndTooManyRequests) {
  // 399 and 500 lie just outside the range of refusals, 400 and 499 are its ends, and 408 and 429
  // are the exceptions within it.
  const struct {
    int status;
    bool refusal;
  } cases[] = {{400, true}, {401, true}, {404, true}, {409, true}, {422, true}, {499, true},
               {408, false}, {429, false}, {500, false}, {503, false}, {399, false}};
  for (const auto& c : cases) {
    Reply(c.status, "{}");
    // The error is wrapped first, to show that a refusal is still recognised after a caller has
    // added its own context.
    EXPECT_EQ(IsRefusal(Wrap(errors_.back(), "send")), c.refusal) << c.status;
  }
  EXPECT_FALSE(IsRefusal(Error("http request: connection refused")));
}

}  // namespace
}  // namespace qb::connect
