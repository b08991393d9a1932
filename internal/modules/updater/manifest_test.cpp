/*
 * Checks the updater's text rules with tables of cases, then the manifest decoder and validator,
 * and last the fetch that joins them over a fake transport. Decoding and validation are separate
 * steps: DecodeManifest settles the JSON types, Validate applies the URL, digest and file name
 * rules to the entries, and FetchManifest runs both. Error texts are compared closely because
 * callers put prefixes before them, so a changed wording shows up in several tests at once.
 */
#include "internal/modules/updater/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/updater/testing/fake_transport.h"
#include "internal/modules/updater/update_client.h"
#include "internal/modules/updater/url_rule.h"

namespace qb::updater {
namespace {

using ::testing::HasSubstr;

// Right in form only: 64 lowercase hex digits satisfy the digest rule, and nothing in these tests
// is hashed against it.
const std::string kDigest(64, 'a');
// One text covers every way a URL can break the rule. The fetch tests expect it again behind
// "manifest URL: " and "fetch manifest: ".
const char* kRuleError = "update URL must be absolute HTTPS without credentials or fragment";

TEST(URLRuleTest, AcceptsOnlyAbsoluteHTTPSWithHostAndNoCredentialsOrFragment) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://updates.example.com/downloads/brenk/latest.json", true},
      {"HTTPS://updates.example.com/latest.json", true},
      {"https://127.0.0.1:8443/latest.json?x=1", true},
      {"https://[::1]:8443/latest.json", true},
      {"https://example.com/x#", true},  // an empty fragment is no fragment
      {"http://updates.example.com/latest.json", false},
      {"ftp://updates.example.com/latest.json", false},
      {"https://user@updates.example.com/latest.json", false},
      {"https://user:pw@updates.example.com/latest.json", false},
      {"https://:pw@updates.example.com/latest.json", false},
      {"https://updates.example.com/latest.json#top", false},
      {"https:///latest.json", false},
      {"https:/latest.json", false},
      {"https://:443/latest.json", false},
      {"/downloads/brenk/latest.json", false},
      {"updates.example.com/latest.json", false},
      {"", false},
      {"https://exa mple.com/x", false},
      {"https://example.com/a\nb", false},
      {"https://example.com:port/x", false},
      {"https://example.com/%zz", false},
  };
  for (const auto& c : cases) {
    auto s = validateHTTPSURL(c.url);
    EXPECT_EQ(static_cast<bool>(s), c.ok) << c.url;
    if (!s) {
      EXPECT_EQ(s.error().Message(), kRuleError);
    }
  }
}

// The base has a folder, a last segment and a query, so each kind of reference replaces a
// different part. For "../up/./f.tar.gz", "file" is dropped to leave /dir/, ".." removes dir, "."
// vanishes, and /up/f.tar.gz remains. Surplus ".." steps stop at the root, and "?v=2" keeps the
// path but replaces the old query.
TEST(URLRuleTest, ResolvesRedirectLocationsAgainstTheRequest) {
  struct Case {
    const char* location;
    const char* target;
  } cases[] = {
      {"https://other.example/y", "https://other.example/y"},
      {"http://other.example/y", "http://other.example/y"},  // left for the rule to refuse
      {"//cdn.example/f.tar.gz", "https://cdn.example/f.tar.gz"},
      {"/abs/f.tar.gz", "https://a.example/abs/f.tar.gz"},
      {"f.tar.gz", "https://a.example/dir/f.tar.gz"},
      {"../up/./f.tar.gz", "https://a.example/up/f.tar.gz"},
      {"../../../f", "https://a.example/f"},
      {"?v=2", "https://a.example/dir/file?v=2"},
      {"sub/", "https://a.example/dir/sub/"},
  };
  for (const auto& c : cases) {
    auto target = resolveReference("https://a.example/dir/file?q=1", c.location);
    ASSERT_TRUE(target) << c.location;
    EXPECT_EQ(*target, c.target) << c.location;
  }
}

// Upper case is refused because digests are later compared as plain text. The case of 63 digits
// plus "g" has the right length, so it can fail on the alphabet alone.
TEST(DigestRuleTest, AcceptsExactlySixtyFourLowerCaseHexDigits) {
  struct Case {
    std::string digest;
    bool ok;
  } cases[] = {
      {std::string(64, 'a'), true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {std::string(64, 'A'), false},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto s = validateSHA256(c.digest);
    EXPECT_EQ(static_cast<bool>(s), c.ok) << c.digest;
    if (!s) {
      EXPECT_EQ(s.error().Message(), "update SHA-256 must contain exactly 64 lowercase hexadecimal characters");
    }
  }
}

// Several names break more than one rule, which fixes the order of the checks: empty, separator,
// "..", leading dot. "../x" breaks the last three and reports the separator; "..hidden" breaks the
// last two and reports "..". Names are escaped in the message, so a line break inside one appears
// as a backslash and an n.
TEST(FileNameRuleTest, GivesTheFirstRuleThatFails) {
  struct Case {
    const char* name;
    const char* error;  // nullptr: passes
  } cases[] = {
      {"update.dmg", nullptr},
      {"quarn-brenk-1.5.0-linux-amd64.tar.gz", nullptr},
      {"", "empty artifact file name"},
      {"a/b.dmg", "artifact file name \"a/b.dmg\" contains a path separator"},
      {"a\\b.dmg", R"(artifact file name "a\\b.dmg" contains a path separator)"},
      {"say \"hi\"\n/x", R"(artifact file name "say \"hi\"\n/x" contains a path separator)"},
      {"../x", "artifact file name \"../x\" contains a path separator"},
      {"x..dmg", "artifact file name \"x..dmg\" contains \"..\""},
      {"..hidden", "artifact file name \"..hidden\" contains \"..\""},
      {".hidden.dmg", "artifact file name \".hidden.dmg\" starts with a dot"},
  };
  for (const auto& c : cases) {
    auto s = validateArtifactFileName(c.name);
    if (c.error == nullptr) {
      EXPECT_TRUE(s) << c.name;
    } else {
      ASSERT_FALSE(s) << c.name;
      EXPECT_EQ(s.error().Message(), c.error);
    }
  }
}

// Containment is strict, so the folder does not contain itself, with or without a trailing slash.
// "/data/updates-other/a" begins with the folder's text, which is why a bare prefix comparison
// would not do.
TEST(IsWithinDirTest, ComparesCleanedPaths) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  } cases[] = {
      {"/data/updates", "/data/updates/a.tar.gz", true},
      {"/data/updates/", "/data/updates//a.tar.gz", true},
      {"/data/./updates", "/data/updates/x/../a.tar.gz", true},
      {"/data/updates", "/data/updates", false},
      {"/data/updates", "/data/updates/", false},
      {"/data/updates", "/data/updates/../a.tar.gz", false},
      {"/data/updates", "/data/updates-other/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWithinDir(c.folder, c.path), c.inside) << c.folder << " " << c.path;
}

// Joins its arguments without escaping them, so they must not contain quotes or backslashes.
std::string EntryJSON(const std::string& url, const std::string& file, const std::string& sha) {
  return "{\"url\":\"" + url + "\",\"fileName\":\"" + file + "\",\"fileSizeHuman\":\"12 MB\",\"sha256\":\"" + sha +
         "\"}";
}

TEST(ManifestTest, DecodesTheFirstValueAndIgnoresUnknownMembers) {
  std::string body = "{\"version\":\"v1.5.0\",\"releaseDate\":\"2025-03-01\",\"releaseNotes\":\"Faster.\","
                     "\"channel\":\"stable\",\"platforms\":{\"linux-amd64\":" +
                     EntryJSON("https://u.example/a.tar.gz", "a.tar.gz", kDigest) + "}} trailing garbage";
  auto manifest = DecodeManifest(body);
  ASSERT_TRUE(manifest) << manifest.error().Message();
  EXPECT_EQ(manifest->Version, "v1.5.0");
  EXPECT_EQ(manifest->ReleaseDate, "2025-03-01");
  EXPECT_EQ(manifest->ReleaseNotes, "Faster.");
  ASSERT_EQ(manifest->Platforms.count("linux-amd64"), 1u);
  const PlatformEntry& entry = manifest->Platforms.at("linux-amd64");
  EXPECT_EQ(entry.URL, "https://u.example/a.tar.gz");
  EXPECT_EQ(entry.FileName, "a.tar.gz");
  EXPECT_EQ(entry.FileSizeHuman, "12 MB");
  EXPECT_EQ(entry.SHA256, kDigest);

  // Absent members stay empty instead of failing the decoder, and a manifest without platforms
  // passes Validate, which leaves a missing platform for the caller to handle.
  auto sparse = DecodeManifest("{\"version\":\"1.0.0\"}");
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->ReleaseNotes, "");
  EXPECT_TRUE(sparse->Platforms.empty());
  EXPECT_TRUE(sparse->Validate());
}

TEST(ManifestTest, RefusesBodiesThatAreNoManifest) {
  // Beyond text that is no JSON object, the cases put a wrong type at each level: a member, the
  // platform map and a field within an entry.
  for (const char* body : {"", "not json", "[1,2]", "{\"version\":5}", "{\"platforms\":[]}",
                           "{\"platforms\":{\"x\":{\"url\":1}}}"}) {
    auto manifest = DecodeManifest(body);
    ASSERT_FALSE(manifest) << body;
    EXPECT_THAT(manifest.error().Message(), ::testing::StartsWith("decode manifest: ")) << body;
  }
}

TEST(ManifestTest, ValidatesEveryPlatformEntry) {
  struct Case {
    PlatformEntry entry;
    const char* error;
  } cases[] = {
      {{"http://u.example/a", "a.tar.gz", "", kDigest}, "platform \"other-os\" URL: update URL must be absolute HTTPS"},
      {{"https://u.example/a", "a.tar.gz", "", "ABC"}, "platform \"other-os\": update SHA-256 must contain"},
      {{"https://u.example/a", "../x", "", kDigest}, "platform \"other-os\": artifact file name \"../x\""},
      {{"https://u.example/a", "a/b", "", kDigest}, "platform \"other-os\": artifact file name \"a/b\""},
  };
  for (const auto& c : cases) {
    Manifest manifest;
    manifest.Version = "1.0.0";
    // A valid entry stands beside the faulty one, so the error has to name "other-os" and
    // validation cannot stop at the first good entry.
    manifest.Platforms["linux-amd64"] = {"https://u.example/good", "good.tar.gz", "", kDigest};
    manifest.Platforms["other-os"] = c.entry;  // not ours, still refused
    auto s = manifest.Validate();
    ASSERT_FALSE(s) << c.error;
    EXPECT_THAT(s.error().Message(), HasSubstr(c.error));
  }
}

TEST(ManifestTest, QuotesPlatformKeysInItsErrors) {
  // The JSON escapes decode to a key with a real quote and a real line break. The message must
  // escape them again, which keeps it on one line.
  auto decoded = DecodeManifest(R"({"platforms":{"a\"b\nc":5}})");
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().Message(), R"(decode manifest: platform "a\"b\nc" is not an object)");

  Manifest manifest;
  manifest.Platforms["x\"y"] = {"http://u.example/a", "a.tar.gz", "", kDigest};
  auto s = manifest.Validate();
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().Message(), ::testing::StartsWith(R"(platform "x\"y" URL: )"));
}

// client_ wraps the same transport object that the tests hold, so routes set later still reach it.
// Members are initialised in order of declaration, hence transport_ has to stay above client_.
class FetchManifestTest : public ::testing::Test {
 protected:
  const std::string kURL = "https://u.example/downloads/brenk/latest.json";
  std::shared_ptr<testing::FakeTransport> transport_ = std::make_shared<testing::FakeTransport>();
  std::shared_ptr<httpx::Client> client_ = updateHTTPClient(transport_);
};

TEST_F(FetchManifestTest, SendsTheUserAgentAndValidates) {
  transport_->Set(kURL, {.body = "{\"version\":\"1.5.0\",\"platforms\":{\"linux-amd64\":" +
                                 EntryJSON("https://u.example/a.tar.gz", "a.tar.gz", kDigest) + "}}"});
  auto manifest = FetchManifest(Context::Background(), *client_, kURL, "v1.4.6");
  ASSERT_TRUE(manifest) << manifest.error().Message();
  EXPECT_EQ(manifest->Version, "1.5.0");
  auto seen = transport_->Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_THAT(seen[0].headers, ::testing::Contains(std::pair<std::string, std::string>("User-Agent", "QuarnBrenk/v1.4.6")));
  // The transport must hand a redirect back instead of following it, or the next address would be
  // contacted without passing the URL rule.
  EXPECT_FALSE(seen[0].follow_redirects);

  transport_->Set(kURL, {.body = "{\"version\":\"1.5.0\",\"platforms\":{\"x\":" +
                                 EntryJSON("https://u.example/a", "a", "bad") + "}}"});
  auto invalid = FetchManifest(Context::Background(), *client_, kURL, "v1.4.6");
  ASSERT_FALSE(invalid);
  EXPECT_THAT(invalid.error().Message(), ::testing::StartsWith("invalid manifest: platform \"x\": "));
}

TEST_F(FetchManifestTest, FailsOnBadURLStatusAndTransport) {
  auto bad_url = FetchManifest(Context::Background(), *client_, "http://u.example/latest.json", "v1");
  ASSERT_FALSE(bad_url);
  EXPECT_EQ(bad_url.error().Message(), std::string("manifest URL: ") + kRuleError);
  // The URL is judged before any request goes out, so the transport has seen nothing.
  EXPECT_TRUE(transport_->Seen().empty());

  // The body is a JSON object, so the status alone causes the failure. 304 counts as one too: no
  // earlier manifest stands in for the missing body.
  for (int status : {304, 404, 500}) {
    transport_->Set(kURL, {.status = status, .body = "{}"});
    auto manifest = FetchManifest(Context::Background(), *client_, kURL, "v1");
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().Message(), "manifest returned HTTP " + std::to_string(status));
  }

  auto unrouted = FetchManifest(Context::Background(), *client_, "https://nowhere.example/x", "v1");
  ASSERT_FALSE(unrouted);
  EXPECT_EQ(unrouted.error().Message(), "fetch manifest: no route to https://nowhere.example/x");
}

// The first URL is fine and the refusal arises during the request, which is why the rule's text
// follows "fetch manifest: " and not "manifest URL: ". The count of zero shows that the target was
// refused before it was contacted.
TEST_F(FetchManifestTest, RedirectToHTTPFailsTheFetch) {
  transport_->Set(kURL, {.status = 302, .headers = {{"Location", "http://u.example/latest.json"}}});
  auto manifest = FetchManifest(Context::Background(), *client_, kURL, "v1");
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().Message(), std::string("fetch manifest: ") + kRuleError);
  EXPECT_EQ(transport_->Count("http://u.example/latest.json"), 0);
}

}  // namespace
}  // namespace qb::updater
