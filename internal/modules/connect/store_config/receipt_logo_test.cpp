/*
 * Tests the receipt logo from host rules to a synced and stored profile. The first tests call the
 * address and image functions directly with pictures encoded in memory. LogoFetchTest then puts a
 * local HTTPS server behind the fetcher and counts its requests, which shows what was really asked
 * for and not just what was returned. LogoSyncTest adds a paired client and StationSync on top, to
 * follow the image into the receipt profile, through the database and back.
 */
#include "internal/modules/connect/store_config/receipt_logo.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <zlib.h>

#include "internal/config/file_provider.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/base64/base64.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/png.h"
#include "tests/fakes/test_pki.h"

namespace qb::connect::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

print::Image Picture(int width, int height, print::Colour fill = {200, 40, 40, 255}) {
  return *print::Image::New(width, height, fill);
}

Bytes PNG(const print::Image& image) { return *print::encodePNG(image); }

Bytes JPEG(const print::Image& image) {
  Bytes out;
  // The library delivers the file in pieces, so the callback appends to the vector passed as its
  // context. The 4 is the number of channels per pixel, the 90 the quality.
  stbi_write_jpg_to_func(
      [](void* sink, void* data, int size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        static_cast<Bytes*>(sink)->insert(static_cast<Bytes*>(sink)->end(), bytes, bytes + size);
      },
      &out, image.Width(), image.Height(), 4, image.Pixels().data(), 90);
  return out;
}

Bytes WebP(const print::Image& image) {
  std::uint8_t* data = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(image.Pixels().data(), image.Width(), image.Height(), static_cast<int>(image.Stride()), &data);
  // The encoder allocates the buffer itself; its bytes are copied out before WebPFree releases
  // them.
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

// The PNG grown to exactly `total` bytes by a private chunk before its end.
Bytes PaddedPNG(Bytes png, std::size_t total) {
  // A PNG chunk costs 12 bytes besides its data: length, type and checksum of 4 bytes each.
  // `total` must be at least the PNG's size plus 12, or this unsigned subtraction wraps around.
  const std::size_t data_size = total - png.size() - 12;
  Bytes chunk;
  // PNG stores its numbers with the highest byte first, hence the shifts from 24 down to 0.
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(data_size >> shift));
  // The lower-case first letter marks the chunk as ancillary, so a decoder that does not know it
  // may skip it; the lower-case second letter marks it as private.
  for (char c : std::string_view("prVt")) chunk.push_back(static_cast<std::uint8_t>(c));
  chunk.resize(chunk.size() + data_size, 'x');
  // The checksum covers type and data but not the length, so the first 4 bytes are left out.
  const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  // The closing IEND chunk has no data and is exactly 12 bytes long, so this places the new chunk
  // right before it.
  png.insert(png.end() - 12, chunk.begin(), chunk.end());
  return png;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The prepared logo's PNG, decoded.
print::Image Decoded(const std::string& base64) {
  auto png = base64::DecodeEmbedded(base64);
  EXPECT_TRUE(png);
  // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 4 each of width
  // and height and 1 of bit depth come before it. Type 0 is greyscale without alpha.
  EXPECT_EQ(png->at(25), 0) << "an 8-bit grey PNG";
  return *print::decodeImage(*png);
}

TEST(LogoHostsTest, OnlyHttpsToAnAllowedHostWithoutPortOrUserInformation) {
  struct Case {
    std::string url;
    bool allowed;
  };
  // The refused hosts resemble allowed ones on purpose. Text before "@" is user information, so
  // the host there is evil.example. Some URL parsers read a backslash as a slash and would end the
  // host at evil.example, although the whole text ends like an allowed subdomain.
  for (const Case& c : std::vector<Case>{{"https://media.dresk.cloud/logo.png", true},
                                         {"HTTPS://Media.Dresk.Cloud/logo.png", true},
                                         {"https://media.dresk.cloud", true},
                                         {"http://media.dresk.cloud/logo.png", false},
                                         {"https://media.dresk.cloud:443/logo.png", false},
                                         {"https://user@media.dresk.cloud/logo.png", false},
                                         {"https://media.dresk.cloud@evil.example/logo.png", false},
                                         {"https://cdn.media.dresk.cloud/logo.png", false},
                                         {"https://storage.googleapis.com/b/logo.png", true},
                                         {"https://bucket.storage.googleapis.com/logo.png", true},
                                         {"https://evilstorage.googleapis.com/logo.png", false},
                                         {"https://storage.googleapis.com.evil.example/logo.png", false},
                                         {"https://evil.example\\.storage.googleapis.com/logo.png", false},
                                         {"https://[::1]/logo.png", false},
                                         {"ftp://media.dresk.cloud/logo.png", false},
                                         {"media.dresk.cloud/logo.png", false}}) {
    EXPECT_EQ(LogoAddressAllowed(c.url, DefaultLogoHosts()), c.allowed) << c.url;
  }

  // Covers upper case, a comma followed by a blank, and the wildcard in one setting; the result
  // must be lower case and keep the order.
  auto configured = config::NewProvider({{"connect.receipt_logo_hosts", "Logo.Example, *.cdn.example"}}, "");
  EXPECT_EQ(LogoHostsFromConfig(*configured->Sub("connect")),
            (std::vector<LogoHost>{{"logo.example", false}, {"cdn.example", true}}));
  // A setting that is present but blank must act like an absent one.
  auto blank = config::NewProvider({{"connect.receipt_logo_hosts", " "}}, "");
  EXPECT_EQ(LogoHostsFromConfig(*blank->Sub("connect")), DefaultLogoHosts());
}

TEST(LogoAddressTest, TheFirstVariantImageThatDiffersFromTheUrlWins) {
  struct Case {
    std::string urls;
    std::string chosen;
  };
  // Besides the order of formats and variants, the cases cover an empty address, a variant that is
  // not an object, a key in the wrong case, an address that is a number and a root that is an
  // array.
  for (const Case& c : std::vector<Case>{
           {"", "u"},
           {R"({"mobile":{"webp":"m.webp","png":"m.png"}})", "m.png"},
           {R"({"mobile":{"png":"u"},"desktop":{"png":"d.png"}})", "d.png"},
           {R"({"mobile":{"png":"","jpeg":"m.jpeg"}})", "m.jpeg"},
           {R"({"mobile":"m.png","desktop":{"jpg":"d.jpg"}})", "d.jpg"},
           {R"({"mobile":{"PNG":"m.png"}})", "u"},
           {R"({"mobile":{"png":7}})", "u"},
           {R"(["m.png"])", "u"}}) {
    EXPECT_EQ(ChooseLogoAddress({.URL = "u", .URLs = c.urls}), c.chosen) << c.urls;
  }
}

TEST(PrepareReceiptLogoTest, ScalesIntoTheBoxInIntegerSteps) {
  struct Case {
    int width, height;
    int out_width, out_height;
  };
  // Width is limited first, then height, and divisions round down. 2000 × 2000 becomes 360 × 360
  // and then 180 × 180; 1000 × 333 gives 333 · 360 / 1000 = 119; 1000 × 1 would give height 0 and
  // is raised to 1. The first case also has exactly 4,000,000 pixels, the most that is admitted.
  for (const Case& c : std::vector<Case>{{2000, 2000, 180, 180},
                                         {2000, 1000, 360, 180},
                                         {100, 400, 45, 180},
                                         {1000, 1, 360, 1},
                                         {1000, 333, 360, 119},
                                         {50, 20, 50, 20}}) {
    auto prepared = PrepareReceiptLogo(PNG(Picture(c.width, c.height)));
    ASSERT_TRUE(prepared) << c.width << "x" << c.height << ": " << prepared.error().Message();
    print::Image logo = Decoded(*prepared);
    EXPECT_EQ(logo.Width(), c.out_width) << c.width << "x" << c.height;
    EXPECT_EQ(logo.Height(), c.out_height) << c.width << "x" << c.height;
  }
  // One column more makes 4,002,000 pixels: the width 2001 is above 4,000,000 / 2000 = 2000.
  EXPECT_EQ(PrepareReceiptLogo(PNG(Picture(2001, 2000))).error().Message(), "logo exceeds 4 megapixels");
  EXPECT_EQ(PrepareReceiptLogo(Bytes{'G', 'I', 'F', '8'}).error().Message(), "unknown image format");
}

TEST(PrepareReceiptLogoTest, TransparencyComesOutWhiteAndColourAsItsLuma) {
  // At 40 × 20 the picture already fits the box, so it is not resampled and the expected colours
  // can be exact. The left half stays transparent and the right half becomes red.
  print::Image image = Picture(40, 20, print::kTransparent);
  for (int y = 0; y < 20; ++y) {
    for (int x = 20; x < 40; ++x) image.Set(x, y, {255, 0, 0, 255});
  }
  print::Image logo = Decoded(*PrepareReceiptLogo(PNG(image)));
  EXPECT_EQ(logo.At(2, 10), print::kWhite);
  // In fixed point, (19595 · 255 + 32768) >> 16 = 76.
  EXPECT_EQ(logo.At(37, 10), (print::Colour{76, 76, 76, 255})) << "0.299 of full red";
}

// A loopback HTTPS server standing in for the logo hosts, reached under their
// real names through the client's connect-to seam.
class LogoFetchTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // The certificate also covers other.test, so a refusal of that host comes from the fetcher's
    // rules and not from a failed TLS handshake.
    auto pki = fakes::MakeTestPki(dir_.path().string(), {"logo.test", "cdn.test", "*.cdn.test", "other.test"});
    ASSERT_TRUE(pki) << pki.error().Message();
    logos_ = fakes::HttpFake::Start(fakes::TlsFiles{pki->cert_file, pki->key_file});
    // The empty host and port at the start of the entry match any address, so all the test names
    // lead to the local server.
    auto http = httpx::NewClient(
        {.ca_file = pki->ca_file, .connect_to = {"::127.0.0.1:" + std::to_string(logos_->Port())}});
    // The two entries differ in kind: logo.test stands for itself alone, cdn.test also for its
    // subdomains.
    fetcher_ = std::make_shared<ReceiptLogoFetcher>(std::vector<LogoHost>{{"logo.test", false}, {"cdn.test", true}},
                                                    http);
  }

  void Serve(const std::string& path, const Bytes& body) {
    // The content type says nothing about the image, so the format has to be found from the bytes.
    logos_->Script("GET", path, {Reply{.body = Text(body), .content_type = "application/octet-stream"}});
  }
  void Redirect(const std::string& path, const std::string& location) {
    logos_->Script("GET", path, {Reply{.status = 302, .headers = {{"Location", location}}}});
  }
  std::size_t LogoRequests() const { return logos_->Requests().size(); }

  std::unique_ptr<fakes::HttpFake> logos_;
  std::shared_ptr<ReceiptLogoFetcher> fetcher_;
};

TEST_F(LogoFetchTest, FetchesEachFormatOverTlsFromAllowedHosts) {
  Serve("/logo.png", PNG(Picture(720, 90)));
  Serve("/logo.jpg", JPEG(Picture(90, 720)));
  Serve("/logo.webp", WebP(Picture(30, 30)));
  struct Case {
    std::string url;
    int width, height;
  };
  // The jpg is 90 × 720, so its height is cut to 180 and its width to 90 · 180 / 720 = 22, rounded
  // down. The webp fits the box and keeps its size.
  for (const Case& c : std::vector<Case>{{"https://logo.test/logo.png", 360, 45},
                                         {"https://img.cdn.test/logo.jpg", 22, 180},
                                         {"https://cdn.test/logo.webp", 30, 30}}) {
    auto prepared = fetcher_->Fetch(ctx_, c.url);
    ASSERT_TRUE(prepared) << c.url << ": " << prepared.error().Message();
    print::Image logo = Decoded(*prepared);
    EXPECT_EQ(logo.Width(), c.width) << c.url;
    EXPECT_EQ(logo.Height(), c.height) << c.url;
  }
  // The second request was for the subdomain; its Host header shows that the name from the address
  // was sent, not that of the local server.
  EXPECT_EQ(logos_->Requests().at(1).Header("Host"), "img.cdn.test");

  // One case for each rule: a host not listed, plain http, an explicit port, and a subdomain of an
  // entry that does not admit any.
  for (std::string refused : {"https://other.test/logo.png", "http://logo.test/logo.png",
                              "https://logo.test:443/logo.png", "https://a.logo.test/logo.png"}) {
    EXPECT_EQ(fetcher_->Fetch(ctx_, refused).error().Message(), "unsupported receipt logo host") << refused;
  }
  EXPECT_EQ(LogoRequests(), 3u) << "a refused address is never asked for";
}

TEST_F(LogoFetchTest, RedirectsAreCheckedOneByOneAndAtMostTwo) {
  Serve("/logo.png", PNG(Picture(10, 10)));
  // A path without a host followed by a full address on another allowed host covers both forms of
  // Location. Two redirects and the image use up the three requests allowed.
  Redirect("/two/1", "/two/2");
  Redirect("/two/2", "https://cdn.test/logo.png");
  ASSERT_TRUE(fetcher_->Fetch(ctx_, "https://logo.test/two/1"));
  EXPECT_EQ(LogoRequests(), 3u);

  Redirect("/three/1", "/three/2");
  Redirect("/three/2", "/three/3");
  Redirect("/three/3", "/three/logo.png");
  Serve("/three/logo.png", PNG(Picture(10, 10)));
  Redirect("/elsewhere", "https://other.test/logo.png");
  Redirect("/plain", "http://logo.test/logo.png");
  // The first address fails on the number of redirects, the other two on where they lead; the
  // message is the same for all three.
  for (std::string url : {"https://logo.test/three/1", "https://logo.test/elsewhere", "https://logo.test/plain"}) {
    EXPECT_EQ(fetcher_->Fetch(ctx_, url).error().Message(), "unsupported logo redirect") << url;
  }
  // The error text alone would not show whether the forbidden target had been contacted, so the
  // server's own record is searched.
  for (const auto& request : logos_->Requests()) {
    EXPECT_NE(request.Header("Host"), "other.test");
    EXPECT_NE(request.path, "/three/logo.png") << "a third redirect is not followed";
  }
}

TEST_F(LogoFetchTest, StatusAndBodyLimits) {
  logos_->Script("GET", "/missing", {Reply{.status = 404}});
  EXPECT_EQ(fetcher_->Fetch(ctx_, "https://logo.test/missing").error().Message(), "logo HTTP 404");

  const Bytes png = PNG(Picture(64, 64));
  // 2 × 1,048,576 = 2,097,152 bytes is the limit itself and must pass; one byte more must fail.
  // The padding leaves the picture valid, so size alone decides.
  Serve("/exact.png", PaddedPNG(png, 2'097'152));
  Serve("/over.png", PaddedPNG(png, 2'097'153));
  EXPECT_TRUE(fetcher_->Fetch(ctx_, "https://logo.test/exact.png"));
  EXPECT_EQ(fetcher_->Fetch(ctx_, "https://logo.test/over.png").error().Message(), "logo exceeds 2 MB");

  // A single-colour picture compresses far below the byte limit, so it gets through the download
  // and is stopped by its pixel count.
  Serve("/huge.png", PNG(Picture(2001, 2000)));
  EXPECT_EQ(fetcher_->Fetch(ctx_, "https://logo.test/huge.png").error().Message(), "logo exceeds 4 megapixels");
  // A 200 reply whose body is no image passes the fetch and fails in the decoder, whose message
  // comes through unchanged.
  Serve("/text", Bytes{'h', 'i'});
  EXPECT_EQ(fetcher_->Fetch(ctx_, "https://logo.test/text").error().Message(), "unknown image format");
}

class LogoSyncTest : public LogoFetchTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, as it starts the server that Serve writes to and builds the
    // fetcher.
    LogoFetchTest::SetUp();
    Pair();
    // 400 pixels wide, so that a prepared logo of width 360 proves the scaling took place.
    Serve("/logo.png", PNG(Picture(400, 100)));
  }

  std::unique_ptr<StationSync> NewSync() {
    // A second sync from here shares the database and the fetcher but has no profile in memory,
    // which is how the tests imitate a restart. The shared server keeps counting requests across
    // both.
    return std::make_unique<StationSync>(client_, db_, log_.Logger(), fetcher_, clock_);
  }

  // Syncs against a configuration whose logo is at `url`.
  Status SyncWithLogo(StationSync& sync, const std::string& url, bool show = true, const std::string& store = "7") {
    // The arguments go into the JSON unescaped, so they must not hold quotes or backslashes. The
    // logo_url "from-backend" is a marker: finding it in the profile later shows that no prepared
    // logo replaced it.
    server_->Script("GET", "/v1/api/brenk/config/",
                    {Json(200, R"({"stations":[{"id":"s","name":"Grill"}],"logo":{"url":")" + url +
                                   R"("},"receipt_profile":{"store_id":")" + store +
                                   R"(","logo_url":"from-backend","settings":{"show_logo_on_receipt":)" +
                                   (show ? "true" : "false") + "}}}")});
    return sync.Sync(ctx_);
  }

  storetime::StoreClock clock_;
};

TEST_F(LogoSyncTest, TheLogoIsPreparedOncePerAddressAndStoreAndSurvivesARestart) {
  auto sync = NewSync();
  ASSERT_TRUE(SyncWithLogo(*sync, "https://logo.test/logo.png"));
  auto profile = sync->ReceiptProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->LogoURL, "https://logo.test/logo.png");
  EXPECT_EQ(Decoded(profile->LogoImageBase64).Width(), 360);

  // The profile in force already has an image for this store and address, so the image is copied
  // from it and the request count stays at 1.
  ASSERT_TRUE(SyncWithLogo(*sync, "https://logo.test/logo.png"));
  EXPECT_EQ(LogoRequests(), 1u) << "the same address is not fetched again";
  EXPECT_EQ(sync->ReceiptProfile(), profile);

  auto restarted = NewSync();
  // Hydrate must come before the next sync: it restores the stored profile that the sync then
  // compares with, and without it the logo would be fetched again.
  ASSERT_TRUE(restarted->Hydrate(ctx_));
  EXPECT_EQ(restarted->ReceiptProfile(), profile) << "the stored profile carries the image";
  ASSERT_TRUE(SyncWithLogo(*restarted, "https://logo.test/logo.png"));
  EXPECT_EQ(LogoRequests(), 1u);

  // The address is the same and only the store differs, which is enough to rule out the held
  // image.
  ASSERT_TRUE(SyncWithLogo(*restarted, "https://logo.test/logo.png", true, "8"));
  EXPECT_EQ(LogoRequests(), 2u) << "another store prepares its own";
}

TEST_F(LogoSyncTest, AnUnavailableLogoLeavesTheBackendsFieldsAndTheRestApplies) {
  auto sync = NewSync();
  // With the logo switched off the preparation returns before it looks at an address, so not even
  // an allowed one is requested.
  ASSERT_TRUE(SyncWithLogo(*sync, "https://logo.test/logo.png", false));
  EXPECT_EQ(LogoRequests(), 0u) << "no logo is prepared when receipts show none";
  EXPECT_EQ(sync->ReceiptProfile()->LogoURL, "from-backend");

  // The host is refused before any connection, yet the sync as a whole still succeeds; the reason
  // appears in the warning.
  ASSERT_TRUE(SyncWithLogo(*sync, "https://evil.example/logo.png"));
  auto warnings = log_.WithMessage("receipt logo unavailable");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("unsupported receipt logo host"), std::string::npos) << warnings[0];
  EXPECT_EQ(sync->ReceiptProfile()->LogoURL, "from-backend");
  EXPECT_EQ(sync->ReceiptProfile()->LogoImageBase64, "");
  // The station came in the same configuration as the refused logo, so finding it shows that the
  // rest was applied.
  ASSERT_TRUE(sync->FindStation("s"));
}

}  // namespace
}  // namespace qb::connect::testing
