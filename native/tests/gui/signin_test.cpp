// Sign-in windows in the real web view against a local https job site: the watch
// recognises a finished sign-in, the cookies come from the window's own store, the
// storage-state file is written, the page hears "auth://success" and the window goes.
//
// The job-site table and the trusted certificate are read at start-up, so the parent
// test makes the certificate, starts the site and runs this binary again with
// TOLVO_JOB_SITES and TOLVO_TRUST_CERT pointing at them; the SignInChild tests run there.
// A second child run, with the first one's sign-in store, is a restart of the app.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/shared_facts.h"
#include "framework/testing.h"
#include "harness.h"

extern char** environ;

using tolvo::json;

namespace {

// The fake site's hosts: *.localhost reaches 127.0.0.1 in the web view.
constexpr const char* kSiteHost = "www.site.localhost";
constexpr const char* kSiteDomain = "site.localhost";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

json call(const std::string& cmd, const json& args) {
  return gui::eval_json("main", "try { return { ok: await window.tolvo.invoke(" + json(cmd).dump() + ", " +
                                    json{{"args", args}}.dump() +
                                    ") }; } catch (e) { return { error: String(e.message) }; }");
}

json auth_events() { return gui::eval_json("main", "return window.authEvents || [];"); }

bool page_is(const std::string& label, const std::string& title) {
  auto r = tolvo::testing::eval_in_window(label, "return document.readyState + ' ' + document.title;", 2000);
  return r && *r == json("complete " + title).dump();
}

std::string site() { return env("TOLVO_SIGNIN_SITE"); }

void listen_for_events() {
  gui::eval("main",
            "if (!window.authEvents) { window.authEvents = [];"
            " await window.tolvo.listen('auth://success', (e) => window.authEvents.push(JSON.stringify(e.payload))); }"
            " return null;");
}

class SignInChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env("TOLVO_SIGNIN_SITE")) GTEST_SKIP() << "runs inside the sign-in child run";
    // The app's page with its bridge, not the blank page before it.
    ASSERT_TRUE(gui::wait_until(
        [] {
          auto r = tolvo::testing::eval_in_window("main", "return typeof window.tolvo;", 2000);
          return r && *r == "\"object\"";
        },
        std::chrono::seconds(30)));
    listen_for_events();
  }
};

TEST_F(SignInChild, CommandsRefuseWithoutAWindow) {
  EXPECT_EQ(call("auth_export_cookies", {{"platform", "hh"}}), (json{{"error", "auth window not found: auth-hh"}}));
  EXPECT_EQ(call("auth_export_cookies", {{"platform", "HH"}}), (json{{"error", "unsupported platform: HH"}}));
  EXPECT_EQ(call("auth_open_window", {{"platform", "HH"}}), (json{{"error", "платформа не поддерживается: HH"}}));
  EXPECT_FALSE(gui::app().find_window("auth-hh"));
}

TEST_F(SignInChild, SignInThroughADetourFinishesOnceOnTheSignedInPage) {
  std::string sessions = *gui::app().app_data_dir() + "/sessions";
  ASSERT_EQ(call("auth_open_window", {{"platform", "hh"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return page_is("auth-hh", "sign in"); }));
  EXPECT_EQ(gui::eval("auth-hh", "return typeof window.tolvo;"), "\"undefined\"");
  // The site sees the agent's browser's identity: its user agent and Russian first.
  const auto& identity = tolvo::browser_identity();
  EXPECT_EQ(gui::eval_json("auth-hh", "return document.getElementById('ua').textContent;"), identity.user_agent);
  EXPECT_EQ(gui::eval_json("auth-hh", "return navigator.userAgent;"), identity.user_agent);
  EXPECT_EQ(gui::eval_json("auth-hh", "return document.getElementById('lang').textContent.split(',')[0];"),
            identity.languages[0]);
  EXPECT_EQ(gui::eval_json("auth-hh", "return navigator.language;"), identity.languages[0]);
  // The domain key shares the window: the open one is replaced by a fresh one.
  gui::eval("auth-hh", "window.marker = 1; return null;");
  ASSERT_EQ(call("auth_open_window", {{"platform", kSiteDomain}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return page_is("auth-hh", "sign in"); }));
  EXPECT_EQ(gui::eval("auth-hh", "return window.marker === undefined;"), "true");

  // The form sets the cookies on a sign-in path, which does not finish the sign-in.
  gui::leave_by("auth-hh", "document.getElementById('go').click();");
  ASSERT_TRUE(gui::wait_until([] { return page_is("auth-hh", "verified"); }));

  // The export while the window is open reads the window's own store.
  auto exported = call("auth_export_cookies", {{"platform", "hh"}});
  ASSERT_TRUE(exported.contains("ok")) << exported.dump();
  EXPECT_EQ(exported["ok"], sessions + "/auth-hh.json");
  std::string text = read_file(sessions + "/auth-hh.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(text.find("{\n  \"cookies\": [\n    {\n      \"name\": "), 0u) << text;
  EXPECT_NE(text.find("\n  ],\n  \"origins\": []\n}"), std::string::npos) << text;
  auto state = json::parse(text);
  std::map<std::string, json> by_name;
  for (auto& c : state["cookies"]) by_name[c["name"]] = c;
  ASSERT_EQ(by_name.size(), 5u) << text;
  EXPECT_EQ(by_name["sid"]["value"], "s%201");
  EXPECT_EQ(by_name["sid"]["domain"], kSiteHost);
  EXPECT_EQ(by_name["sid"]["expires"], -1.0);
  EXPECT_NE(text.find("\"expires\": -1.0,"), std::string::npos);
  EXPECT_EQ(by_name["sid"]["httpOnly"], true);
  EXPECT_EQ(by_name["sid"]["secure"], true);
  EXPECT_EQ(by_name["sid"]["sameSite"], "Lax");
  EXPECT_EQ(by_name["stay"]["sameSite"], "Strict");
  EXPECT_EQ(by_name["stay"]["expires"], 4102542245.0);  // 2100-01-02 03:04:05 UTC
  EXPECT_NE(text.find("\"expires\": 4102542245.0,"), std::string::npos);
  EXPECT_EQ(by_name["stay"]["httpOnly"], false);
  EXPECT_EQ(by_name["plain"]["secure"], false);
  EXPECT_EQ(by_name["plain"]["sameSite"], "Lax");  // sent without SameSite
  EXPECT_EQ(by_name["cross"]["sameSite"], "None");
  EXPECT_EQ(by_name["parent"]["domain"], std::string(".") + kSiteDomain);
  // Both keys of the window write their own file.
  auto other = call("auth_export_cookies", {{"platform", kSiteDomain}});
  EXPECT_EQ(other["ok"], sessions + "/auth-" + kSiteDomain + ".json");
  EXPECT_TRUE(auth_events().empty());

  // The test certificate counts for the table's hosts only: the same site under its
  // address is refused.
  std::string by_address = site();
  by_address.replace(by_address.find(kSiteHost), std::strlen(kSiteHost), "127.0.0.1");
  gui::leave_by("auth-hh", "location.href = " + json(by_address + "/applicant").dump() + ";");
  // The refusal's own page, not the page before it: a step taken earlier would be undone
  // when that page replaces it.
  ASSERT_TRUE(gui::wait_until([&] {
    auto u = tolvo::testing::window_uri("auth-hh");
    return u && u->find("127.0.0.1") != std::string::npos && page_is("auth-hh", "Страница входа не открылась");
  }));

  // An identity provider on another host, and its callback on a sign-in path: no finish.
  gui::leave_by("auth-hh", "location.href = " + json(std::string(env("TOLVO_SIGNIN_DETOUR")) + "/idp").dump() + ";");
  ASSERT_TRUE(gui::wait_until([] { return page_is("auth-hh", "callback"); }));
  EXPECT_TRUE(auth_events().empty());
  EXPECT_TRUE(gui::app().find_window("auth-hh"));

  gui::leave_by("auth-hh", "document.getElementById('next').click();");
  ASSERT_TRUE(gui::wait_until([] { return auth_events().size() == 1; }));
  std::string url = site() + "/applicant";
  EXPECT_EQ(auth_events()[0], "{\"host\":\"" + std::string(kSiteHost) + "\",\"platform\":\"" + kSiteDomain +
                                  "\",\"storageStatePath\":\"" + sessions + "/auth-" + kSiteDomain +
                                  ".json\",\"url\":\"" + url + "\"}");
  ASSERT_TRUE(gui::wait_until([] { return !gui::app().find_window("auth-hh"); }));
  EXPECT_EQ(auth_events().size(), 1u);
  EXPECT_EQ(json::parse(read_file(sessions + "/auth-" + kSiteDomain + ".json"))["cookies"].size(), 5u);
  // The sign-in store, the page's storage and the storage-state files are the user's alone.
  EXPECT_TRUE(std::filesystem::exists(*gui::app().app_data_dir() + "/signin/cookies.sqlite"));
  EXPECT_EQ(gui::not_private(*gui::app().app_data_dir()), std::vector<std::string>{});
}

// Signed in already: the sign-in page redirects, and that second navigation finishes.
TEST_F(SignInChild, AnUnreachableSignInPageSaysWhyInRussianAndRetries) {
  // This site's row points at a port where nothing listens.
  ASSERT_EQ(call("auth_open_window", {{"platform", "superjob"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return page_is("auth-sj", "Страница входа не открылась"); }));
  EXPECT_EQ(gui::eval_json("auth-sj", "return document.getElementById('reason').textContent;"),
            "Сайт не принимает соединения.");
  EXPECT_EQ(gui::eval_json("auth-sj", "return document.getElementById('retry').textContent;"), "Повторить");
  EXPECT_EQ(gui::eval_json("auth-sj", "return document.getElementById('address').textContent;"),
            std::string(env("TOLVO_SIGNIN_DEAD")));
  // "Повторить" asks for the address again: a fresh load, which fails the same way.
  gui::leave_by("auth-sj", "window.marker = 1; document.getElementById('retry').click();");
  ASSERT_TRUE(gui::wait_until([] {
    auto r = tolvo::testing::eval_in_window("auth-sj", "return window.marker === undefined && document.title;", 2000);
    return r && *r == json("Страница входа не открылась").dump();
  }));
}

TEST_F(SignInChild, SignedInUserFinishesOnTheRedirect) {
  gui::eval("main", "window.authEvents.length = 0; return null;");
  std::string sessions = *gui::app().app_data_dir() + "/sessions";
  std::filesystem::remove(sessions + "/auth-hh.json");
  ASSERT_EQ(call("auth_open_window", {{"platform", "hh"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return auth_events().size() == 1; }));
  auto payload = json::parse(auth_events()[0].get<std::string>());
  EXPECT_EQ(payload["platform"], "hh");
  EXPECT_EQ(payload["url"], site() + "/applicant");
  EXPECT_EQ(payload["storageStatePath"], sessions + "/auth-hh.json");
  ASSERT_TRUE(gui::wait_until([] { return !gui::app().find_window("auth-hh"); }));
  auto state = json::parse(read_file(sessions + "/auth-hh.json"));
  EXPECT_EQ(state["cookies"].size(), 5u);
  // Keep this run's sign-in store for the next run of the app.
  if (const char* keep = env("TOLVO_SIGNIN_KEEP")) {
    // The network process writes its cookie store on its own schedule, after the export has read the jar.
    const std::string store = *gui::app().app_data_dir() + "/signin";
    ASSERT_TRUE(gui::wait_until([&] { return std::filesystem::exists(store + "/cookies.sqlite"); }));
    std::filesystem::copy(store, keep, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(sessions + "/auth-hh.json", std::filesystem::path(keep).parent_path() / "auth-hh.json");
  }
}

// A site that redirects forever: the first redirect finishes, once; nothing breaks.
TEST_F(SignInChild, EndlessRedirectsFinishOnce) {
  gui::eval("main", "window.authEvents.length = 0; return null;");
  ASSERT_EQ(call("auth_open_window", {{"platform", "linkedin"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return auth_events().size() == 1; }));
  auto payload = json::parse(auth_events()[0].get<std::string>());
  EXPECT_EQ(payload["platform"], "linkedin");
  EXPECT_EQ(payload["url"], site() + "/loop?n=1");
  EXPECT_TRUE(payload["storageStatePath"].is_string());
  ASSERT_TRUE(gui::wait_until([] { return !gui::app().find_window("auth-linkedin"); }));
  EXPECT_EQ(auth_events().size(), 1u);
}

// Another run of the app with the store of the first: still signed in.
TEST_F(SignInChild, SignedInAfterRestart) {
  const char* previous = env("TOLVO_SIGNIN_PREVIOUS");
  if (!previous) GTEST_SKIP() << "runs in the second child run";
  // Before any sign-in window exists, so the store is opened from these files.
  std::filesystem::copy(previous, *gui::app().app_data_dir() + "/signin", std::filesystem::copy_options::recursive);
  ASSERT_EQ(call("auth_open_window", {{"platform", "hh"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] { return auth_events().size() == 1; }));
  auto payload = json::parse(auth_events()[0].get<std::string>());
  ASSERT_TRUE(payload["storageStatePath"].is_string()) << payload.dump();
  auto state = json::parse(read_file(payload["storageStatePath"]));
  std::set<std::string> names;
  for (auto& c : state["cookies"]) names.insert(c["name"]);
  // Session cookies end with the run; the expiring ones stay.
  EXPECT_EQ(names, (std::set<std::string>{"stay", "parent"})) << state.dump();
}

// A frame of another origin in a sign-in page asks for new windows: only a web address is
// followed (in the window itself); none of the others runs or loads in the top page.
TEST_F(SignInChild, AFramesNewWindowsFollowOnlyWebAddresses) {
  gui::eval("main", "window.authEvents.length = 0; return null;");
  ASSERT_EQ(call("auth_open_window", {{"platform", "kz.localhost"}}), (json{{"ok", nullptr}}));
  ASSERT_TRUE(gui::wait_until([] {
    auto r = tolvo::testing::eval_in_window("auth-hhkz", "return document.title + ' ' + window.heard;", 2000);
    return r && *r == "\"frames ready\"";
  }));
  gui::eval("auth-hhkz", "window.marker = 1; return null;");
  for (const char* link : {"javascript", "data", "blob", "file", "about", "web"})
    gui::eval("auth-hhkz",
              "document.getElementById('ad').contentWindow.postMessage(" + json(link).dump() + ", '*'); return null;");
  // The web address comes last, so every request before it has been decided.
  ASSERT_TRUE(gui::wait_until([] {
    auto r = tolvo::testing::eval_in_window("auth-hhkz", "return location.hash;", 2000);
    return r && *r == "\"#followed\"";
  }));
  EXPECT_EQ(gui::eval_json("auth-hhkz", "return [document.title, window.marker, window.heard];"),
            json::parse(R"(["frames", 1, ["ready", "clicked javascript", "clicked data", "clicked blob",
                             "clicked file", "clicked about", "clicked web"]])"));
  EXPECT_TRUE(auth_events().empty());
  (void)gui::app().request_window_close("auth-hhkz");
  ASSERT_TRUE(gui::wait_until([] { return !gui::app().find_window("auth-hhkz"); }));
}

// ---- the parent: certificate, site, child runs ---------------------------------------

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, bool pipe_stdin) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipe_stdin ? in[0] : open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  for (auto& e : extra_env) envs.push_back(e);
  std::vector<char*> av, ev;
  for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (auto& e : envs) ev.push_back(e.data());
  ev.push_back(nullptr);
  Child c;
  if (int rc = posix_spawn(&c.pid, av[0], &fa, nullptr, av.data(), ev.data()); rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    c.pid = -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  c.in = in[1];
  c.out = out[0];
  return c;
}

std::string read_line(int fd) {
  std::string line;
  char ch;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

std::pair<int, std::string> run_to_end(Child c) {
  if (c.pid <= 0) return {-1, ""};
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(c.out);
  ::close(c.in);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out};
}

TEST(SignIn, RealWindowsAgainstALocalHttpsSite) {
  if (env("TOLVO_SIGNIN_SITE")) GTEST_SKIP() << "this is the child run";
  std::string dir = gui::home() + "/signin-site";
  std::filesystem::create_directories(dir);
  std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  std::string openssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(kSiteHost) +
                        " -addext subjectAltName=DNS:" + kSiteHost + ",DNS:*." + kSiteDomain + " -keyout " + key +
                        " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(openssl.c_str()), 0);

  Child server =
      spawn({"/usr/bin/node", std::string(TOLVO_TEST_DATA) + "/../gui/signin_site.js", cert, key, kSiteHost}, {}, true);
  ASSERT_GT(server.pid, 0);
  auto ports = json::parse(read_line(server.out), nullptr, false);
  ASSERT_TRUE(ports.is_object()) << "the site did not start";
  std::string site = "https://" + std::string(kSiteHost) + ":" + std::to_string(ports["https"].get<int>());
  std::string detour = "http://127.0.0.1:" + std::to_string(ports["http"].get<int>());

  // A port that was free a moment ago, for a sign-in page that cannot load.
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof any;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &len), 0);
  ::close(probe);
  std::string dead = "https://" + std::string(kSiteHost) + ":" + std::to_string(ntohs(any.sin_port)) + "/auth/";

  json rows = json::array();
  const std::pair<const char*, const char*> keys[] = {
      {"hh", "auth-hh"},     {kSiteDomain, "auth-hh"},      {"kz.localhost", "auth-hhkz"},
      {"habr", "auth-habr"}, {"linkedin", "auth-linkedin"}, {"superjob", "auth-sj"}};
  for (auto [k, label] : keys)
    rows.push_back({{"key", k},
                    {"window_label", label},
                    {"sign_in_url", std::string(k) == "superjob"       ? dead
                                    : std::string(k) == "linkedin"     ? site + "/loop"
                                    : std::string(k) == "kz.localhost" ? site + "/auth/frames"
                                                                       : site + "/account/login"},
                    {"success_suffixes", {kSiteDomain}},
                    {"cookie_domains", {kSiteDomain}},
                    {"api_url", site}});
  std::ofstream(dir + "/sites.json") << rows.dump(2);
  std::vector<std::string> settings = {"TOLVO_JOB_SITES=" + dir + "/sites.json", "TOLVO_TRUST_CERT=" + cert,
                                       "TOLVO_SIGNIN_SITE=" + site, "TOLVO_SIGNIN_DETOUR=" + detour,
                                       "TOLVO_SIGNIN_DEAD=" + dead};
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // A bus of its own: this run holds the application's name on the session bus.
  const std::string bus = "/usr/bin/dbus-run-session", sep = "--";

  auto first_env = settings;
  // From an earlier repeat: the first run keeps its store and file there anew.
  std::filesystem::remove_all(dir + "/kept");
  std::filesystem::remove(dir + "/auth-hh.json");
  first_env.push_back("TOLVO_SIGNIN_KEEP=" + dir + "/kept");
  auto [rc1, out1] = run_to_end(spawn({bus, sep, self, "--gtest_filter=SignInChild.*"}, first_env, false));
  EXPECT_EQ(rc1, 0) << out1;
  EXPECT_NE(out1.find("[  PASSED  ] 6 tests."), std::string::npos) << out1;
  if (env("TOLVO_SIGNIN_SHOW")) std::fprintf(stderr, "%s\n", out1.c_str());
  auto second_env = settings;
  second_env.push_back("TOLVO_SIGNIN_PREVIOUS=" + dir + "/kept");
  auto [rc2, out2] =
      run_to_end(spawn({bus, sep, self, "--gtest_filter=SignInChild.SignedInAfterRestart"}, second_env, false));
  EXPECT_EQ(rc2, 0) << out2;
  EXPECT_NE(out2.find("[  PASSED  ] 1 test"), std::string::npos) << out2;

  // The agent's browser loads the file and is signed in on the site.
  std::string playwright = std::string(TOLVO_TEST_DATA) + "/../../../agent/node_modules/playwright-core";
  if (std::filesystem::exists(playwright) && std::filesystem::exists("/usr/bin/chromium")) {
    auto [rc3, out3] =
        run_to_end(spawn({"/usr/bin/node", std::string(TOLVO_TEST_DATA) + "/../gui/signin_storage_check.js", playwright,
                          dir + "/auth-hh.json", site + "/applicant"},
                         {}, false));
    EXPECT_EQ(rc3, 0) << out3;
    EXPECT_EQ(out3, "signed in\n");
  } else {
    std::fprintf(stderr, "storage-state check in Chromium skipped: no playwright-core at %s\n", playwright.c_str());
  }

  ::close(server.in);  // the site ends when its input closes
  ::close(server.out);
  int status = 0;
  ::waitpid(server.pid, &status, 0);
}

}  // namespace
