/*
 * Tests pin the exact policy text, how its length depends on the host, and where the served form
 * puts script hashes. They also check the values build_app_context fills in and which commands the
 * main window is granted. The grant test further checks that another label gets no host command
 * and that command names must match exactly.
 */
#include "host/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "qelvo/build_settings.h"

namespace qelvo {
namespace {

// No files and three script hashes is enough for build_app_context, which only keeps the assets'
// address.
const EmbeddedAssets kNoAssets{{}, {"sha256-a", "sha256-b", "sha256-c"}};

TEST(ContentSecurityPolicy, ExactTextForAHost) {
  EXPECT_EQ(content_security_policy("example.org"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://example.org; font-src 'self' data:; "
            "connect-src 'self' ipc: https://example.org; "
            "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'");
}

TEST(ContentSecurityPolicy, LengthGrowsTwiceWithTheHost) {
  for (std::string_view host :
       {"a.b", "example.org", "www.trevanholm.com", "updates.example.net"}) {
    // 239 bytes are fixed text and the host appears twice, so "a.b" gives 239 + 2 * 3 = 245.
    EXPECT_EQ(content_security_policy(host).size(), 239 + 2 * host.size()) << host;
  }
  // The configured host gives a policy of 275 bytes: the command channel is "ipc:" alone, since
  // this build serves nothing on http://ipc.localhost (which would reach port 80 of this machine).
  EXPECT_EQ(build::kMakerHost.size(), 18u);
  // With the configured host's 18 bytes, the length is 239 + 2 * 18 = 275.
  EXPECT_EQ(content_security_policy(build::kMakerHost).size(), 275u);
}

TEST(ContentSecurityPolicy, ServedFormAddsEachHashToScriptSrcOnly) {
  const std::string_view hashes[] = {"sha256-AAA=", "sha256-BBB=", "sha256-CCC="};
  const std::string served =
      served_content_security_policy(content_security_policy("h.example"), hashes);
  // The three hashes follow 'self' in the order given, and no other directive changes.
  EXPECT_EQ(served,
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https://h.example; "
            "font-src 'self' data:; connect-src 'self' ipc: https://h.example; "
            "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'");
}

TEST(BuildAppContext, IdentityWindowAndUpdater) {
  const AppContext context = build_app_context(kNoAssets);
  EXPECT_EQ(context.identity.product_name, build::kProductName);
  EXPECT_EQ(context.identity.version, "1.2.0");
  EXPECT_EQ(context.identity.identifier, "com.trevanholm.qelvora");

  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_FALSE(main.create_automatically);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, build::kProductNameAr);
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 860);
  EXPECT_EQ(main.min_width, 380);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.center);
  EXPECT_TRUE(main.resizable && main.decorations);

  EXPECT_EQ(context.content_security_policy, content_security_policy(build::kMakerHost));
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  // The single endpoint is the maker's host over https followed by the build's update path.
  EXPECT_EQ(context.updater.endpoints[0],
            "https://" + std::string(build::kMakerHost) + "/qelvora-windows/latest.json");
  // Only the key's length is checked.
  EXPECT_EQ(context.updater.public_key.size(), 152u);
  EXPECT_EQ(context.assets, &kNoAssets);
}

TEST(BuildAppContext, MainWindowGrants) {
  const AppContext context = build_app_context(kNoAssets);
  // Every host command is granted to "main" through allow-backend, and none is granted to a label
  // that no capability names.
  for (auto command : kHostCommands) {
    EXPECT_TRUE(is_command_granted(context, "main", command)) << command;
    EXPECT_FALSE(is_command_granted(context, "other", command)) << command;
  }
  struct Case {
    std::string_view command;
    bool known;
    bool granted;
  };
  // Cases that are known but not granted are shell operations listed in some permission that no
  // capability gives to main. The last two show that a change of case or a trailing space makes a
  // command unknown.
  const Case cases[] = {
      {"shell:event|listen", true, true},     {"shell:event|unlisten", true, true},
      {"shell:window|destroy", true, true},   {"shell:window|title", true, false},
      {"shell:updater|check", true, true},    {"shell:updater|download_and_install", true, true},
      {"shell:opener|open_url", true, false}, {"shell:dialog|open", true, false},
      {"shell:dialog|save", true, false},     {"shell:window|set_size", true, false},
      {"Load_snapshot", false, false},        {"load_snapshot ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_known_command(context, c.command), c.known) << c.command;
    EXPECT_EQ(is_command_granted(context, "main", c.command), c.granted) << c.command;
  }
}

}  // namespace
}  // namespace qelvo
