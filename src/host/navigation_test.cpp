/*
 * Checks the navigation guard against a table of URLs, each paired with the verdict
 * is_allowed_navigation must give, then checks that is_asset_origin_url alone refuses the about:
 * pages.
 */
#include "host/navigation.h"

#include <gtest/gtest.h>

namespace qelvo {
namespace {

// One row of the table: a URL and whether the guard must let it through.
struct NavigationCase {
  const char* url;
  bool allowed;
};

TEST(IsAllowedNavigation, AllowsOnlyTheAssetOriginAndTheTwoBlankPages) {
  const NavigationCase cases[] = {
      // The embedded interface, on its own origin.
      {"qelvo://localhost", true},
      {"qelvo://localhost/", true},
      {"qelvo://localhost/index.html", true},
      {"qelvo://localhost/settings?tab=2#pin", true},
      {"qelvo://localhost?x", true},
      {"qelvo://localhost#top", true},
      // Another letter case is another origin under our own scheme, which nothing serves.
      {"qelvo://LOCALHOST/index.html", false},
      {"qelvo://Localhost/", false},
      {"QELVO://localhost/index.html", false},
      // Frames.
      {"about:blank", true},
      {"about:srcdoc", true},
      {"ABOUT:blank", true},
      // Lookalikes of the asset origin.
      {"qelvo://localhost.evil.test/", false},
      {"qelvo://localhost@evil.test/", false},
      {"qelvo://evil.test@localhost/", false},
      {"qelvo://localhost:8080/", false},
      {"qelvo://localhost\\@evil.test/", false},
      {"qelvo:/localhost/", false},
      {"qelvo:localhost", false},
      {" qelvo://localhost/", false},
      {"qelvo://localhost/\n", false},
      {"qelvo://localhos", false},
      {"qelvo://", false},
      // Our assets are never served over http: any host, any port, refused.
      {"http://localhost/", false},
      {"https://localhost/index.html", false},
      {"http://localhost:1430/", false},
      {"http://qelvo.localhost/", false},
      {"https://qelvo.localhost/", false},
      {"http://localhost.evil.test/", false},
      {"http://localhost@evil.test/", false},
      {"https://evil.test/", false},
      {"https://www.trevanholm.com/", false},
      {"http://ipc.localhost/load_snapshot", false},
      // Other schemes.
      {"ipc://localhost/load_snapshot", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"blob:qelvo://localhost/0f6b7e4c-1111-2222-3333-444455556666", false},
      {"mailto:someone@example.org", false},
      {"javascript:alert(1)", false},
      {"about:config", false},
      {"about:blank#x", false},
      {"about:", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Streaming the URL into the failure message names the failing row, since one test covers
    // every case.
    EXPECT_EQ(is_allowed_navigation(c.url), c.allowed) << c.url;
  }
}

// The about: pages are admitted only by the guard's second branch, so the asset check by itself
// must refuse them.
TEST(IsAssetOriginUrl, RefusesBlankPagesWhichOnlyTheGuardAllows) {
  EXPECT_TRUE(is_asset_origin_url("qelvo://localhost/index.html"));
  EXPECT_FALSE(is_asset_origin_url("about:blank"));
  EXPECT_FALSE(is_asset_origin_url("about:srcdoc"));
}

}  // namespace
}  // namespace qelvo
