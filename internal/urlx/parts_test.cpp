/*
 * Tests the URL helpers with tables of literal URLs, covering hosts that only resemble a loopback
 * address and each form a redirect may take.
 */
#include "internal/urlx/parts.h"

#include <gtest/gtest.h>

namespace qb::urlx {
namespace {

// A loopback address in the user information, the query or the front of a longer name must not
// count as the host.
TEST(PartsTest, SchemeHostAndLoopback) {
  struct Case {
    std::string_view url, scheme, host;
    bool loopback;
  };
  const Case cases[] = {
      {"https://api.example.com/v1?x=1", "https", "api.example.com", false},
      {"HTTP://LocalHost:8080", "http", "localhost", true},
      {"http://127.0.0.1:9/health", "http", "127.0.0.1", true},
      {"http://[::1]:9/", "http", "[::1]", true},
      {"http://user:pw@127.0.0.1.evil.com/", "http", "127.0.0.1.evil.com", false},
      {"http://127.0.0.1@evil.com/", "http", "evil.com", false},
      {"http://evil.com?@127.0.0.1/", "http", "evil.com", false},
      {"127.0.0.1:80", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scheme(c.url), c.scheme) << c.url;
    EXPECT_EQ(Host(c.url), c.host) << c.url;
    // IsLoopbackHost compares exactly, so "LocalHost" passes only because Host lower-cases it
    // first.
    EXPECT_EQ(IsLoopbackHost(Host(c.url)), c.loopback) << c.url;
  }
}

TEST(PartsTest, WithoutQueryDropsQueryAndFragment) {
  EXPECT_EQ(WithoutQuery("https://h/p/a?token=s#f"), "https://h/p/a");
  // A "?" after the "#" belongs to the fragment; the cut is at whichever comes first.
  EXPECT_EQ(WithoutQuery("https://h/p#f?x"), "https://h/p");
  EXPECT_EQ(WithoutQuery("https://h/p"), "https://h/p");
}

TEST(PartsTest, ResolveReferenceTakesRedirectsAgainstTheirBase) {
  const std::string base = "https://h.example/a/b/c.png?size=2";
  struct Case {
    std::string reference, resolved;
  };
  // The base's "?size=2" must appear in no result, while the reference's own "?v=1" stays.
  for (const Case& c : std::vector<Case>{{"https://other.example/x", "https://other.example/x"},
                                         {"//cdn.example/y", "https://cdn.example/y"},
                                         {"/root.png", "https://h.example/root.png"},
                                         {"d.png?v=1", "https://h.example/a/b/d.png?v=1"}}) {
    EXPECT_EQ(ResolveReference(base, c.reference), c.resolved) << c.reference;
  }
  // With no path in the base, the slash has to be supplied.
  EXPECT_EQ(ResolveReference("https://h.example", "x"), "https://h.example/x");
}

}  // namespace
}  // namespace qb::urlx
