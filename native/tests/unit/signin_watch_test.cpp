// Sign-in windows and their navigation watch, against the fake backend: which
// navigation finishes a sign-in, what then reaches the page, and window replacement.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "signin/sign_in_window.h"
#include "signin/signin_commands.h"
#include "signin/storage_state.h"
#include "support/json.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

Result<ordered_json> open(FakeApp& fake, std::string platform) {
  // Runs the open command on the app's executor and waits for it; dereferencing the optional
  // assumes the command produced a result.
  return *asio::co_spawn(
              fake.app.runtime().executor(),
              [&fake, platform]() -> asio::awaitable<std::optional<Result<ordered_json>>> {
                AuthOpenArgs args{platform};  // a named record: GCC 12 mishandles temporaries here
                auto r = co_await auth_open_window(fake.app, std::move(args));
                co_return r;
              },
              asio::use_future)
              .get();
}

std::vector<FakeBackend::Event> success_events(FakeBackend& b) {
  std::vector<FakeBackend::Event> out;
  for (auto& e : b.events())
    if (e.name == "auth://success") out.push_back(e);
  return out;
}

TEST(SignInWindow, UnknownKeyOpensNothing) {
  FakeApp fake;
  fake.backend->add_window("auth-hh");
  // Each bad key must fail before any window is touched: the existing auth-hh window is neither
  // closed nor replaced, and no page opens.
  for (const char* key : {"HH", "hh ", "habr_career", ""}) {
    auto r = open(fake, key);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("платформа не поддерживается: ") + key);
  }
  EXPECT_TRUE(fake.backend->opened_pages().empty());
  EXPECT_TRUE(fake.backend->close_requests().empty());
}

TEST(SignInWindow, OpensTheSitesSignInPage) {
  FakeApp fake;
  ASSERT_TRUE(open(fake, "habr").ok());
  auto pages = fake.backend->opened_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].label, "auth-habr");
  EXPECT_EQ(pages[0].url, "https://career.habr.com/users/sign_in");
  // The title ends with the key, and the size and minimum size are fixed values.
  EXPECT_EQ(pages[0].title, "Tolvo · авторизация · habr");
  EXPECT_EQ(pages[0].width, 1100);
  EXPECT_EQ(pages[0].height, 760);
  EXPECT_EQ(pages[0].min_width, 420);
  EXPECT_EQ(pages[0].min_height, 520);
  // With the old window closed and the backend set to fail the next open, the failure is reported
  // with the "auth window: " prefix.
  fake.backend->fail_next_open("no display");
  fake.backend->close_window("auth-habr");
  EXPECT_EQ(open(fake, "habr").error(), "auth window: no display");
}

// Each case: navigations in order, and the index of the one that finishes the sign-in
// (-1: none does).
TEST(SignInWindow, WatchRecognisesTheFirstSignedInPage) {
  struct Case {
    const char* what;
    std::vector<std::string> urls;
    int finishes;
  };
  // The cases require several rules. The first navigation never counts. After it, a navigation
  // finishes the sign-in when its host equals a success suffix or lies below it on a dot boundary,
  // and its path is none of the sign-in paths shown (login, sign_in, auth, checkpoint, captcha, an
  // oauth callback). Text such as "/login" in the query does not block it.
  const Case cases[] = {
      {"first navigation never", {"https://hh.ru/applicant"}, -1},
      {"then a signed-in page", {"https://hh.ru/account/login", "https://hh.ru/applicant"}, 1},
      {"signed in earlier: the redirect", {"https://hh.ru/account/login", "https://hh.ru/"}, 1},
      {"identity provider counts, does not trigger",
       {"https://id.example/authorize", "https://hh.ru/applicant/resumes"},
       1},
      {"detour then sign-in paths",
       {"https://hh.ru/account/login", "https://accounts.example/o", "https://hh.ru/oauth/callback",
        "https://spb.hh.ru/account/login?x", "https://hh.ru/a/checkpoint/b", "https://hh.ru/captcha",
        "https://hh.ru/login", "https://hh.ru/x/sign_in", "https://hh.ru/auth/", "https://hh.ru/me"},
       9},
      {"fragment only in the query", {"https://hh.ru/account/login", "https://hh.ru/next?to=/login"}, 1},
      {"a look-alike host ending with the suffix's text", {"https://hh.ru/account/login", "https://evilhh.ru/"}, -1},
      {"a host below the suffix", {"https://hh.ru/account/login", "https://evilhh.ru/", "https://spb.hh.ru/"}, 2},
      {"no host", {"https://hh.ru/account/login", "about:blank", "data:text/html,x", "not a url"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp fake;
    // Sets one secure cookie for the site, so the export on success has something to write.
    fake.backend->set_cookies({StoreCookie{"s", "1", ".hh.ru", "/", std::nullopt, true, true, "Lax"}});
    ASSERT_TRUE(open(fake, "hh").ok());
    for (size_t i = 0; i < c.urls.size(); ++i) {
      EXPECT_TRUE(fake.backend->navigate("auth-hh", c.urls[i]));  // every navigation proceeds
      // Stops at the finishing navigation, so nothing is sent to a window that is about to close.
      if (static_cast<int>(i) == c.finishes) break;
    }
    if (c.finishes >= 0) {
      // Success is reported asynchronously, so the test waits for the event and runs drain_main
      // before reading events.
      ASSERT_TRUE(fake.backend->wait_for_events(1));
    }
    fake.backend->drain_main();
    auto events = success_events(*fake.backend);
    if (c.finishes < 0) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    auto url = c.urls[c.finishes];
    auto host = url.substr(8, url.find('/', 8) - 8);
    std::string path = fake.backend->root_dir() + "/data/sessions/auth-hh.json";
    EXPECT_EQ(events[0].payload,
              write_compact(json{{"host", host}, {"platform", "hh"}, {"storageStatePath", path}, {"url", url}}));
    EXPECT_TRUE(std::filesystem::exists(path));
    // The window is closed after the event.
    for (int i = 0; i < 400 && !fake.backend->windows().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fake.backend->windows().empty());
  }
}

TEST(SignInWindow, OnlyTheFirstQualifyingNavigationFinishes) {
  FakeApp fake;
  // Drives the watch directly, with no window. Navigations two through four all qualify, yet only
  // the first of them, the feed page, may produce the event.
  SignInWatch watch(fake.app);
  watch.table = &builtin_job_sites();
  watch.success_suffixes = {"linkedin.com"};
  watch.key = "linkedin";
  watch.window_label = "auth-linkedin";
  for (const char* u : {"https://www.linkedin.com/login", "https://www.linkedin.com/feed/",
                        "https://www.linkedin.com/in/me/", "https://www.linkedin.com/jobs/"})
    EXPECT_TRUE(on_auth_navigation(watch, u));
  EXPECT_EQ(watch.navigation_count.load(), 4u);
  EXPECT_TRUE(watch.triggered.load());
  // Keeps any export error line out of the test output; the fake has no auth-linkedin window.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(fake.backend->wait_for_events(1));
  fake.backend->drain_main();
  auto events = success_events(*fake.backend);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].payload.find("\"url\":\"https://www.linkedin.com/feed/\""), std::string::npos);
  testing::internal::GetCapturedStderr();
}

TEST(SignInWindow, EventPayloadKeysAreInByteOrder) {
  FakeApp fake;
  ASSERT_TRUE(open(fake, "superjob").ok());
  // The first navigation only arms the watch; the second finishes the sign-in.
  fake.backend->navigate("auth-sj", "https://www.superjob.ru/auth/");
  fake.backend->navigate("auth-sj", "https://www.superjob.ru/clients/");
  ASSERT_TRUE(fake.backend->wait_for_events(1));
  // The exact text shows the keys serialized in byte order.
  EXPECT_EQ(fake.backend->events()[0].payload,
            "{\"host\":\"www.superjob.ru\",\"platform\":\"superjob\",\"storageStatePath\":\"" +
                fake.backend->root_dir() +
                "/data/sessions/auth-superjob.json\",\"url\":\"https://www.superjob.ru/clients/\"}");
}

// "hh" and "hh.ru" share the label auth-hh, so opening the second key replaces the first key's
// window with a page titled by the new key.
TEST(SignInWindow, SharedLabelReplacesTheOtherKeysWindow) {
  FakeApp fake;
  ASSERT_TRUE(open(fake, "hh").ok());
  fake.backend->navigate("auth-hh", "https://hh.ru/account/login");
  ASSERT_TRUE(open(fake, "hh.ru").ok());  // closes the "hh" window first
  EXPECT_EQ(fake.backend->close_requests(), (std::vector<std::string>{"auth-hh"}));
  ASSERT_EQ(fake.backend->opened_pages().size(), 2u);
  EXPECT_EQ(fake.backend->opened_pages()[1].title, "Tolvo · авторизация · hh.ru");
  // The new window is armed afresh: its first navigation does not count as a sign-in.
  fake.backend->navigate("auth-hh", "https://hh.ru/");
  fake.backend->navigate("auth-hh", "https://hh.ru/applicant");
  ASSERT_TRUE(fake.backend->wait_for_events(1));
  auto payload = parse_json(fake.backend->events()[0].payload);
  // The success belongs to the newer key, so its file is auth-hh.ru.json, and no further page
  // opens after the sign-in.
  EXPECT_EQ((*payload)["platform"], "hh.ru");
  EXPECT_EQ((*payload)["url"], "https://hh.ru/applicant");
  EXPECT_EQ((*payload)["storageStatePath"], fake.backend->root_dir() + "/data/sessions/auth-hh.ru.json");
  EXPECT_EQ(fake.backend->opened_pages().size(), 2u);
  // The Kazakh site has a window of its own.
  ASSERT_TRUE(open(fake, "hh.kz").ok());
  // "hh.kz" has a label of its own, so opening it closes nothing.
  EXPECT_EQ(fake.backend->opened_pages()[2].label, "auth-hhkz");
}

TEST(SignInWindow, BadSignInAddressFailsAfterClosingTheOldWindow) {
  FakeApp fake;
  // Copies the built-in table and puts a space in the "habr" row's sign-in host.
  JobSiteTable table = builtin_job_sites();
  table[3].sign_in_url = "https://exa mple.com/";
  fake.backend->add_window("auth-habr");
  auto r = *asio::co_spawn(
                fake.app.runtime().executor(),
                [&]() -> asio::awaitable<std::optional<Result<ordered_json>>> {
                  std::string key = "habr";
                  auto r = co_await open_sign_in_window(fake.app, table, std::move(key));
                  co_return r;
                },
                asio::use_future)
                .get();
  ASSERT_FALSE(r.ok());
  // rfind at position 0 tests for the "bad url: " prefix. By then the existing auth-habr window is
  // already gone and no page has been opened.
  EXPECT_EQ(r.error().rfind("bad url: ", 0), 0u) << r.error();
  EXPECT_TRUE(fake.backend->windows().empty());
  EXPECT_TRUE(fake.backend->opened_pages().empty());
}

// The user closed the window before the export read the cookies.
TEST(SignInWindow, WindowGoneBeforeTheExportStillTellsThePage) {
  FakeApp fake;
  testing::internal::CaptureStderr();
  // Calls finish_auth with no auth-linkedin window present, so the export fails and writes one
  // line to stderr. The page is still sent the success event, with storageStatePath null, and no
  // close is requested for a window that is absent.
  block_on(fake.app, [](App app) -> asio::awaitable<bool> {
    // Named, not a temporary inside the co_await: g++ 12 mishandles those.
    auto task = finish_auth(app, builtin_job_sites(), "linkedin", "https://www.linkedin.com/feed/", "www.linkedin.com",
                            "auth-linkedin");
    co_await std::move(task);
    co_return true;
  }(fake.app));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "auth cookie export failed: auth window not found: auth-linkedin\n");
  ASSERT_EQ(fake.backend->events().size(), 1u);
  EXPECT_EQ(fake.backend->events()[0].payload,
            "{\"host\":\"www.linkedin.com\",\"platform\":\"linkedin\",\"storageStatePath\":null,"
            "\"url\":\"https://www.linkedin.com/feed/\"}");
  EXPECT_TRUE(fake.backend->close_requests().empty());
}

}  // namespace
}  // namespace tolvo
