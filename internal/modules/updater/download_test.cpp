/*
 * Exercises the digest, the throttled progress reports and the whole artifact download without a
 * network. The fixture builds the update client over a FakeTransport that answers by URL and
 * records the requests it saw, and a fake clock lets the tests set the time between writes.
 * Downloads go into a temporary folder, so the tests can check both the returned Result and which
 * files are left on disk.
 */
#include "internal/modules/updater/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clock/fake_clock.h"
#include "internal/modules/updater/digest.h"
#include "internal/modules/updater/testing/fake_transport.h"
#include "internal/modules/updater/update_client.h"
#include "internal/testsupport/testsupport.h"

namespace qb::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeTransport;
using ::testing::ElementsAre;
using ::testing::Pair;

std::string DigestOf(std::string_view bytes) {
  Sha256 hasher;
  hasher.Update(bytes);
  return hasher.HexDigest();
}

TEST(DigestTest, HashesFilesAndReportsUnreadableOnes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.path() / "abc", "abc");
  auto digest = hashFile((dir.path() / "abc").string());
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto missing = hashFile((dir.path() / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open " + (dir.path() / "none").string() + ": No such file or directory");
}

// The writes fall at 0, 100, 500 and 999 ms. The first is reported with 2 bytes, the second comes
// too soon, the third is 500 ms after the first report and gives 6, and the last is only 499 ms
// after that. Withheld reports do not hold back bytes: the sink gets all eight.
TEST(ProgressWriterTest, ReportsTheFirstWriteThenAtMostOncePerGap) {
  clock::FakeClock clock;
  std::string sink;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  ProgressWriter writer(
      [&](std::string_view bytes) {
        sink += bytes;
        return Ok();
      },
      10, [&](std::int64_t written, std::int64_t total) { reports.push_back({written, total}); }, clock);
  ASSERT_TRUE(writer.Write("ab"));
  clock.Advance(100ms);
  ASSERT_TRUE(writer.Write("cd"));
  clock.Advance(400ms);
  ASSERT_TRUE(writer.Write("ef"));
  clock.Advance(499ms);
  ASSERT_TRUE(writer.Write("gh"));
  EXPECT_EQ(sink, "abcdefgh");
  EXPECT_THAT(reports, ElementsAre(Pair(2, 10), Pair(6, 10)));

  // When the sink refuses, the bytes are not counted and the callback must stay silent, although
  // this is the writer's first write.
  ProgressWriter refusing([](std::string_view) { return Status(Fail(std::string("disk full"))); }, 10,
                          [&](std::int64_t, std::int64_t) { FAIL() << "reported a refused write"; }, clock);
  auto s = refusing.Write("x");
  ASSERT_FALSE(s);
  EXPECT_EQ(refusing.Written(), 0);
}

class DownloadTest : public ::testing::Test {
 protected:
  const std::string kURL = "https://u.example/quarn-brenk.tar.gz";
  // 204803 bytes, more than three of hashFile's 64 KiB buffers, so checking the stored file takes
  // several reads. The distinct ending would show a lost tail.
  const std::string kBody = std::string(200 * 1024, 'q') + "end";

  Result<std::string> Download(const std::string& sha) {
    return DownloadArtifactTo(Context::Background(), *client_, clock_, kURL, sha, Target(),
                              [this](std::int64_t written, std::int64_t total) { reports_.push_back({written, total}); });
  }
  // The "updates" folder is not made by the fixture, so a download has to create it.
  std::string Target() const { return (dir_.path() / "updates" / "quarn-brenk.tar.gz").string(); }
  bool PartialLeft() const { return fs::exists(Target() + ".partial"); }

  testsupport::TempDir dir_;
  clock::FakeClock clock_;
  // Must stay declared before client_, which is built from it during member initialization.
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  std::shared_ptr<httpx::Client> client_ = updateHTTPClient(transport_);
  std::vector<std::pair<std::int64_t, std::int64_t>> reports_;
};

TEST_F(DownloadTest, StoresAVerifiedArtifactAndReportsTheFinalCount) {
  transport_->Set(kURL, {.body = kBody});
  auto path = Download(DigestOf(kBody));
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, Target());
  EXPECT_EQ(testsupport::ReadFile(Target()), kBody);
  EXPECT_FALSE(PartialLeft());
  // At least the writer's report of the first chunk and the closing one from downloadTo.
  ASSERT_GE(reports_.size(), 2u);
  std::int64_t size = static_cast<std::int64_t>(kBody.size());
  EXPECT_EQ(reports_.back(), std::make_pair(size, size));
  auto seen = transport_->Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].max_body_bytes, static_cast<std::uint64_t>(kMaxArtifactBytes));
  // The artifact request carries no headers, unlike the manifest request, which sets a User-Agent.
  EXPECT_TRUE(seen[0].headers.empty());

  // The same file again costs no request and no progress.
  reports_.clear();
  ASSERT_TRUE(Download(DigestOf(kBody)));
  EXPECT_EQ(transport_->Count(kURL), 1);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(DownloadTest, WithoutALengthTheTotalIsUnknown) {
  transport_->Set(kURL, {.body = kBody, .send_length = false});
  ASSERT_TRUE(Download(DigestOf(kBody)));
  // Neither the transfer nor a Content-Length header gives a size, so the -1 must survive into the
  // closing report too.
  for (const auto& [written, total] : reports_) EXPECT_EQ(total, -1);
  EXPECT_EQ(reports_.back().first, static_cast<std::int64_t>(kBody.size()));
}

TEST_F(DownloadTest, FailuresLeaveNoFileBehind) {
  struct Case {
    testing::Reply reply;
    std::string sha;
    std::string error;
  } cases[] = {
      {{.body = kBody}, std::string(64, '0'),
       "checksum mismatch: got " + DigestOf(kBody) + ", want " + std::string(64, '0')},
      {{.status = 404, .body = "gone"}, DigestOf("gone"), "download returned HTTP 404"},
      {{.body = "small", .claimed_length = (std::uint64_t{2} << 30)}, DigestOf("small"),
       "update artifact of 2147483648 bytes exceeds the limit of 1073741824 bytes"},
  };
  // Each case can fail for one reason only. The first digest is well formed but belongs to other
  // bytes; the other two match their bodies, leaving the 404 and the claimed length as the cause.
  // The third claims 2 << 30 bytes while sending five, so the limit is tested without a large
  // body.
  for (const auto& c : cases) {
    transport_->Set(kURL, c.reply);
    auto path = Download(c.sha);
    ASSERT_FALSE(path) << c.error;
    EXPECT_EQ(path.error().Message(), c.error);
    EXPECT_FALSE(PartialLeft()) << c.error;
    // All cases share one target folder, so a file left by one would also disturb the next.
    EXPECT_FALSE(fs::exists(Target())) << c.error;
  }
}

TEST_F(DownloadTest, ChecksTheRulesBeforeAnyRequest) {
  // The digest is well formed, so the plain http scheme is what gets refused; the null progress
  // function is allowed.
  auto bad_url = DownloadArtifactTo(Context::Background(), *client_, clock_, "http://u.example/a", DigestOf(""),
                                    Target(), nullptr);
  ASSERT_FALSE(bad_url);
  EXPECT_EQ(bad_url.error().Message(), "update URL must be absolute HTTPS without credentials or fragment");
  auto bad_sha = Download("XYZ");
  ASSERT_FALSE(bad_sha);
  EXPECT_EQ(bad_sha.error().Message(), "update SHA-256 must contain exactly 64 lowercase hexadecimal characters");
  // Checked after both calls, so neither bad argument led to a request.
  EXPECT_TRUE(transport_->Seen().empty());
}

TEST_F(DownloadTest, ATransportFailureIsWrapped) {
  auto path = Download(DigestOf(kBody));  // no route set
  ASSERT_FALSE(path);
  // No chunk arrived, so no error of our own was recorded and the client's error gets the
  // "download" prefix.
  EXPECT_EQ(path.error().Message(), "download: no route to " + kURL);
  EXPECT_FALSE(PartialLeft());
}

}  // namespace
}  // namespace qb::updater
