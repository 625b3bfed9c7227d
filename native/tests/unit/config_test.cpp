// The application configuration as the framework receives it.
#include <gtest/gtest.h>

#include "config/app_context.h"

namespace {

TEST(Config, PolicyTextHasItsFiveDirectivesInOrder) {
  // The five directives come in a fixed order. The font address goes into style-src, font-src and
  // connect-src; the API address goes only into connect-src, together with its "*." subdomain
  // form.
  EXPECT_EQ(tolvo::content_security_policy("https://fonts.example", "https://api.example"),
            "default-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.example; "
            "font-src 'self' https://fonts.example data:; img-src 'self' data: https:; "
            "connect-src 'self' http://localhost:* https://fonts.example https://api.example https://*.api.example");
}

// generate_context must succeed and describe one window, two capabilities, one deep-link scheme,
// the icons and the policy.
TEST(Config, ContextDescribesTheMainWindowAndTwoGrants) {
  auto c = tolvo::generate_context();
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->package.product_name, "Tolvo");
  EXPECT_EQ(c->package.version, "0.1.0");
  ASSERT_EQ(c->windows.size(), 1u);
  auto& w = c->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Tolvo");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 820));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(900, 600));
  EXPECT_TRUE(w.hidden_title && w.overlay_title_bar);
  EXPECT_EQ(std::make_pair(w.buttons_x, w.buttons_y), std::make_pair(16, 16));
  ASSERT_EQ(c->capabilities.size(), 2u);
  EXPECT_EQ(c->capabilities[0].windows, std::vector<std::string>{"auth-*"});
  EXPECT_EQ(c->capabilities[0].permissions, std::vector<std::string>{"core:default"});
  EXPECT_EQ(c->capabilities[1].windows, std::vector<std::string>{"main"});
  EXPECT_EQ(c->deep_link_schemes, std::vector<std::string>{"tolvo"});
  // The window icon is held as raw RGBA bytes, 4096 of them.
  EXPECT_EQ(c->window_icon.rgba.size(), 4096u);
  EXPECT_EQ(c->bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                       "icons/icon.icns"}));
  EXPECT_EQ(c->csp.rfind("default-src 'self'; style-src", 0), 0u);
  // The tests' build is a production build: the development address is kept, never used.
  EXPECT_EQ(c->dev_url, "http://localhost:1420/");
  EXPECT_FALSE(c->dev_build);
  EXPECT_EQ(c->package.identifier, "ru.varnel.tolvo");
  // A development build keeps its data apart from the installed app's.
  use_development_server(*c, "http://localhost:1420/");
  EXPECT_TRUE(c->dev_build);
  EXPECT_EQ(c->package.identifier, "ru.varnel.tolvo.dev");
}

// "*" matches any run of characters, including none, and everything else must match literally from
// the label's first character to its last. So "xauth-hh" fails "auth-*" at the start, and "aXbY"
// fails "a*b*c" because the final "c" must end the label.
TEST(Config, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {{"auth-*", "auth-linkedin", true},
               {"auth-*", "auth-", true},
               {"auth-*", "main", false},
               {"main", "main", true},
               {"main", "main2", false},
               {"auth-*", "xauth-hh", false},
               {"*", "", true},
               {"a*b*c", "aXbYc", true},
               {"a*b*c", "aXbY", false}};
  for (auto& c : cases) EXPECT_EQ(tolvo::label_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
}

}  // namespace
