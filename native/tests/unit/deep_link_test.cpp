// The start-up hook and the account deep link, against the fake framework: the
// facility's "new URLs" event goes in, "auth://token" events and focus requests come out.
#include "shell/deep_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/setup.h"
#include "support/json.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

// The "auth://token" payloads emitted so far, as JSON text.
std::vector<std::string> auth_events(const FakeBackend& backend) {
  std::vector<std::string> out;
  for (const auto& e : backend.events())
    if (e.name == "auth://token") out.push_back(e.payload);
  return out;
}

std::string event(const char* email, const char* token, const char* url) {
  json e{{"email", email ? json(email) : json(nullptr)}, {"token", token ? json(token) : json(nullptr)}, {"url", url}};
  return e.dump();
}

TEST(DeepLink, TurnsAccountLinksIntoTokenEvents) {
  struct Case {
    const char* name;
    const char* payload;
    std::vector<std::string> events;  // each followed by a focus request
  };
  const Case cases[] = {
      {"escaped email",
       R"(["tolvo://auth?token=abc123&email=anna%40mail.ru"])",
       {event("anna@mail.ru", "abc123", "tolvo://auth?token=abc123&email=anna%40mail.ru")}},
      {"first token wins",
       R"(["tolvo://auth?token=first&email=a&token=second&email=b"])",
       {event("a", "first", "tolvo://auth?token=first&email=a&token=second&email=b")}},
      {"plus and escapes decoded",
       R"(["tolvo://auth?token=a+b%2Bc%20d%D1%8F&email="])",
       {event("", "a b+c dя", "tolvo://auth?token=a+b%2Bc%20d%D1%8F&email=")}},
      {"names are decoded too",
       R"(["tolvo://auth?to%6Ben=t&e+mail=x"])",
       {event(nullptr, "t", "tolvo://auth?to%6Ben=t&e+mail=x")}},
      {"capital scheme", R"(["TOLVO://auth?token=t"])", {event(nullptr, "t", "tolvo://auth?token=t")}},
      {"capital host", R"(["tolvo://AUTH?token=t"])", {}},
      {"no query", R"(["tolvo://auth"])", {event(nullptr, nullptr, "tolvo://auth")}},
      {"fragment stays in the url", R"(["tolvo://auth/?token=t#x"])", {event(nullptr, "t", "tolvo://auth/?token=t#x")}},
      {"a port or a user is not that host", R"(["tolvo://u@auth?token=t", "tolvo://auth:7?token=t"])", {}},
      {"two links in order",
       R"(["tolvo://auth?token=1", "tolvo://auth?token=2"])",
       {event(nullptr, "1", "tolvo://auth?token=1"), event(nullptr, "2", "tolvo://auth?token=2")}},
      {"other host", R"(["tolvo://login?token=t", "tolvo://%61uth?token=t", "tolvo://auth.x?token=t"])", {}},
      {"no host", R"(["tolvo:auth?token=t", "tolvo:///auth?token=t"])", {}},
      {"other scheme skipped, the rest handled",
       R"(["https://auth/?token=x", "tolvo://auth?token=y"])",
       {event(nullptr, "y", "tolvo://auth?token=y")}},
      {"white space around the array",
       " \n[ \"tolvo://auth?token=t\" ]\t\r\n",
       {event(nullptr, "t", "tolvo://auth?token=t")}},
      {"one element not a URL", R"(["tolvo://auth?token=t", "not a url"])", {}},
      {"one element not a string", R"(["tolvo://auth?token=t", 5])", {}},
      {"relative URL", R"(["//auth?token=t"])", {}},
      {"text after the array", R"(["tolvo://auth?token=t"] [])", {}},
      {"not an array", R"("tolvo://auth?token=t")", {}},
      {"an object", R"({"url":"tolvo://auth?token=t"})", {}},
      {"not JSON", "tolvo://auth?token=t", {}},
      {"empty", "", {}},
      {"empty list", "[]", {}},
      {"nested list", R"([["tolvo://auth?token=t"]])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp fake;
    fake.backend->add_window("main");
    setup_app(fake.app);
    fake.backend->emit(deep_link_event, c.payload);
    EXPECT_EQ(auth_events(*fake.backend), c.events);
    EXPECT_EQ(fake.backend->focus_requests(), std::vector<std::string>(c.events.size(), "main"));
  }
}

// The page reads a link that started the app with its own rule; both take the same links.
TEST(DeepLink, TakesTheLinksThePageTakes) {
  std::ifstream in(std::string(TOLVO_TEST_DATA) + "/../../../web/tests/account_links.json");
  auto table = json::parse(in, nullptr, false);
  ASSERT_TRUE(table.is_object());
  ASSERT_FALSE(table["links"].empty());
  for (const auto& row : table["links"]) {
    std::string link = row[0];
    EXPECT_EQ(auth_events_of(json::array({link}).dump()).size(), row[1].get<bool>() ? 1u : 0u) << link;
  }
}

TEST(DeepLink, WithoutTheMainWindowTheEventStillGoesOutAndNothingIsFocused) {
  FakeApp fake;
  fake.backend->add_window("main");
  setup_app(fake.app);
  fake.backend->close_window("main");
  fake.backend->add_window("auth-hh");
  fake.backend->emit(deep_link_event, R"(["tolvo://auth?token=t&email=e"])");
  EXPECT_EQ(auth_events(*fake.backend), (std::vector<std::string>{event("e", "t", "tolvo://auth?token=t&email=e")}));
  EXPECT_TRUE(fake.backend->focus_requests().empty());
}

TEST(DeepLink, EachEventStandsAlone) {
  FakeApp fake;
  fake.backend->add_window("main");
  setup_app(fake.app);
  fake.backend->emit(deep_link_event, R"(["tolvo://auth?token=a&email=x"])");
  fake.backend->emit(deep_link_event, R"(["tolvo://auth"])");
  EXPECT_EQ(auth_events(*fake.backend), (std::vector<std::string>{event("x", "a", "tolvo://auth?token=a&email=x"),
                                                                  event(nullptr, nullptr, "tolvo://auth")}));
}

TEST(SetupApp, TranslucencyFailureIsOneLineAndListeningStillStarts) {
  FakeApp fake;
  fake.backend->add_window("main");
  ::testing::internal::CaptureStderr();
  setup_app(fake.app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "apply_vibrancy failed: the window's native handle is a GTK window, not an AppKit view\n");
  fake.backend->emit(deep_link_event, R"(["tolvo://auth?token=t"])");
  EXPECT_EQ(auth_events(*fake.backend).size(), 1u);
}

TEST(SetupApp, WithoutAMainWindowSkipsTranslucencySilently) {
  FakeApp fake;
  ::testing::internal::CaptureStderr();
  setup_app(fake.app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  fake.backend->emit(deep_link_event, R"(["tolvo://auth?token=t"])");
  EXPECT_EQ(auth_events(*fake.backend).size(), 1u);
  EXPECT_TRUE(fake.backend->focus_requests().empty());
}

}  // namespace
}  // namespace tolvo
