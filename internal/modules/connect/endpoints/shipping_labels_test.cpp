/*
 * Covers the raw ZPL test, the two label calls and the label file download with its refusals. The
 * client tests script replies on a local server, call the client and then inspect the recorded
 * requests, so they check what was sent as well as what came back. Pair gives the client its
 * device credentials, which the list call must use and the file download must not.
 */
#include "internal/modules/connect/endpoints/shipping_labels.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

TEST(ShippingLabelTest, IsZPL) {
  EXPECT_TRUE((ShippingLabelOut{.LabelFormat = "zpl", .LabelZPL = "^XA^XZ"}.IsZPL()));
  // Capital letters fail the exact match, and the next line fails because there is no program to
  // print.
  EXPECT_FALSE((ShippingLabelOut{.LabelFormat = "ZPL", .LabelZPL = "^XA^XZ"}.IsZPL()));
  EXPECT_FALSE((ShippingLabelOut{.LabelFormat = "zpl"}.IsZPL()));
  EXPECT_FALSE((ShippingLabelOut{.LabelFormat = "pdf", .LabelURL = "https://x/l.pdf"}.IsZPL()));
}

TEST_F(ClientTest, ShippingLabelsAreListedAndReadInTheDeviceForm) {
  Pair();
  // The replies are used in order: the first list call gets one record and the second an empty
  // array.
  server_->Script("GET", "/v1/api/brenk/shipping/labels/",
                  {Json(200, R"([{"shipment_public_id":"sh-1","tracking_number":"1Z","carrier":"UPS",)"
                             R"("created_at":"2025-01-01T10:00:00Z","printed":true}])"),
                   Json(200, "[]")});
  auto labels = client_->GetShippingLabels(ctx_, "");
  ASSERT_TRUE(labels) << labels.error().Message();
  ASSERT_EQ(labels->size(), 1u);
  EXPECT_TRUE((*labels)[0].Printed);
  EXPECT_EQ((*labels)[0].Carrier, "UPS");
  // An empty list is a success and not an error. This call also records the request whose query is
  // checked below.
  ASSERT_TRUE(client_->GetShippingLabels(ctx_, "2025-01-01 10:00"));
  auto listed = RequestsTo("/v1/api/brenk/shipping/labels/");
  EXPECT_EQ(listed[0].query, "");
  EXPECT_EQ(listed[1].query, "since=2025-01-01+10%3A00");
  EXPECT_EQ(listed[1].Header("Authorization"), "FartiZuihsy device-access");

  // The script is keyed on the escaped path, so it answers only if the slash in the id was
  // encoded.
  server_->Script("GET", "/v1/api/brenk/shipping/labels/sh%2F2/",
                  {Json(200, R"({"shipment_public_id":"sh/2","label_format":"zpl","label_zpl":"^XA^XZ"})"),
                   Json(404, R"({"message":"no label"})")});
  auto label = client_->GetShippingLabel(ctx_, "sh/2");
  ASSERT_TRUE(label) << label.error().Message();
  EXPECT_TRUE(label->IsZPL());
  // The second scripted reply is a 404, whose message from the server follows the prefix that the
  // client adds.
  EXPECT_EQ(client_->GetShippingLabel(ctx_, "sh/2").error().Message(), "get shipping label: no label");
}

TEST_F(ClientTest, LabelFileFollowsWebRedirectsWithoutCredentials) {
  Pair();
  // With both a paired device and a signed-in user there are credentials that could leak, which
  // gives the header check below its meaning.
  SignIn();
  // The relative Location resolves against "/files/a.pdf", so the client must go on to
  // "/files/b.pdf".
  server_->Script("GET", "/files/a.pdf", {Reply{.status = 302, .headers = {{"Location", "b.pdf"}}}});
  server_->Script("GET", "/files/b.pdf", {Reply{.status = 200, .body = "%PDF-1.4", .content_type = "application/pdf"}});
  auto file = client_->FetchLabelFile(ctx_, server_->BaseUrl() + "/files/a.pdf");
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(*file, "%PDF-1.4");
  // Looks at the redirected request as well as the first, since headers could be added at either
  // step.
  for (const auto& request : server_->Requests()) {
    auto names = HeaderNames(request);
    names.erase("Accept");  // the HTTP library's own "*/*"
    EXPECT_EQ(names, (std::set<std::string>{"User-Agent"}));
    EXPECT_EQ(request.Header("User-Agent"), "QuarnBrenk/1.2.3");
  }
}

TEST_F(ClientTest, LabelFileRefusals) {
  const std::string base = server_->BaseUrl();
  server_->Script("GET", "/missing.pdf", {Reply{.status = 404}});
  server_->Script("GET", "/to-file", {Reply{.status = 301, .headers = {{"Location", "file:///etc/passwd"}}}});
  // The handler points "/loop" back at itself, so only the redirect limit can end this fetch.
  server_->On("GET", "/loop", [&](const fakes::RecordedRequest&) {
    return Reply{.status = 302, .headers = {{"Location", "/loop"}}};
  });
  // One byte above the limit, 20,971,521 in all, so the test would notice if the bound moved even
  // slightly upwards.
  server_->Script("GET", "/huge.pdf", {Reply{.status = 200, .body = std::string((20u << 20) + 1, 'x')}});
  struct Case {
    std::string url;
    std::string error;
  };
  // Rows with an empty, non-web or relative URL are refused before a request is made; the rows
  // built on the base URL fail on the server's reply.
  for (const Case& c : std::vector<Case>{
           {"", "fetch label file: empty URL"},
           {base + "/missing.pdf", "fetch label file: unexpected status 404"},
           {"file:///etc/passwd", "fetch label file: unsupported URL"},
           {"gopher://127.0.0.1/x", "fetch label file: unsupported URL"},
           {"/relative.pdf", "fetch label file: unsupported URL"},
           {base + "/to-file", "fetch label file: unsupported URL"},
           {base + "/loop", "fetch label file: too many redirects"},
           {base + "/huge.pdf", "fetch label file: body too large"},
       }) {
    auto file = client_->FetchLabelFile(ctx_, c.url);
    ASSERT_FALSE(file) << c.url;
    EXPECT_EQ(file.error().Message(), c.error) << c.url;
  }
  EXPECT_EQ(RequestsTo("/loop").size(), 6u) << "the first request and five redirects";
}

}  // namespace
}  // namespace qb::connect::testing
