// The account deep link end to end: the real program started a second time with
// tolvo: addresses, as the desktop starts it for an opened link, hands them to this
// running instance over the session bus; the page receives "auth://token" and the
// main window comes to the front.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/testing.h"
#include "harness.h"

extern char** environ;

using tolvo::json;

namespace {

bool main_has_focus() { return gui::eval_json("main", "return document.hasFocus();") == true; }

TEST(DeepLink, SecondStartHandsTheLinksToTheRunningInstance) {
  const char* bin = std::getenv("TOLVO_APP_BIN");
  if (!bin) GTEST_SKIP() << "TOLVO_APP_BIN is not set";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";

  gui::eval("main",
            "window.tokens = []; await window.tolvo.listen('auth://token', (e) => window.tokens.push(e));"
            " return null;");
  // Another window takes the focus first, so the link has something to change. (No
  // window manager runs here: the focus is moved by hand.)
  auto opened =
      gui::eval_json("main",
                     "try { await window.tolvo.invoke('plugin:webview|create_webview_window',"
                     " { label: 'deep-link-other', url: '/index.html', title: 'Deep link other' }); return true; }"
                     " catch (e) { return String(e.message); }");
  ASSERT_EQ(opened, true) << opened.dump();
  ASSERT_TRUE(gui::wait_until([] {
    auto s = tolvo::testing::eval_in_window("deep-link-other", "return document.readyState;", 1000);
    return s && *s == "\"complete\"";
  }));
  std::string focus_other = "xdotool search --all --onlyvisible --pid " + std::to_string(getpid()) +
                            " --name '^Deep link other$' windowfocus 2>/dev/null";
  ASSERT_TRUE(gui::wait_until([&] { return std::system(focus_other.c_str()) == 0 && !main_has_focus(); }))
      << "the other window never took the focus";

  // The second start runs as a user's desktop starts it: registered on the bus.
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("TOLVO_NON_UNIQUE=", 0) == 0 || kv.rfind("HOME=", 0) == 0) continue;
    env_store.push_back(kv);
  }
  env_store.push_back("HOME=" + gui::home() + "/second-start");
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string first = "tolvo://auth?token=a+b%2Bc&email=anna%40mail.ru";
  std::string second = "TOLVO://auth?token=second";
  char* argv[] = {const_cast<char*>(bin), first.data(), second.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, bin, nullptr, nullptr, argv, envp.data()), 0);
  int status = -1;
  bool ended = gui::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the second start kept running instead of handing the links over";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.tokens.length;") == 2; }));
  // Compared as text: the payload's keys arrive in the order email, token, url.
  auto got = gui::eval_json("main", "return window.tokens.map((e) => e.event + ' ' + JSON.stringify(e.payload));");
  EXPECT_EQ(got, json::parse(R"([
    "auth://token {\"email\":\"anna@mail.ru\",\"token\":\"a b+c\",\"url\":\"tolvo://auth?token=a+b%2Bc&email=anna%40mail.ru\"}",
    "auth://token {\"email\":null,\"token\":\"second\",\"url\":\"tolvo://auth?token=second\"}"])"));
  EXPECT_TRUE(gui::wait_until(main_has_focus)) << "the main window did not come to the front";

  ASSERT_TRUE(gui::app().request_window_close("deep-link-other").ok());
  EXPECT_TRUE(gui::wait_until([] { return !gui::app().find_window("deep-link-other"); }));
}

// The install step into a fresh prefix and home: afterwards the desktop's generic
// opener starts the installed program for a tolvo: link, which hands it over here.
TEST(DeepLink, InstalledHandlerOpensLinksInTheRunningInstance) {
  const char* bin = std::getenv("TOLVO_APP_BIN");
  if (!bin) GTEST_SKIP() << "TOLVO_APP_BIN is not set";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  namespace fs = std::filesystem;
  const std::string root = gui::home() + "/install";
  const std::string app = root + "/app", prefix = root + "/prefix", home = root + "/home";
  fs::create_directories(app + "/sidecar/dist");
  fs::create_directories(home);
  fs::copy_file(bin, app + "/tolvo", fs::copy_options::overwrite_existing);
  // The install step takes the agent's runtime from beside the program, as make build leaves it.
  fs::create_directory_symlink(fs::path(bin).parent_path() / "node", app + "/node");
  std::ofstream(app + "/sidecar/dist/index.js") << "process.stdin.resume();\n";

  gui::eval("main",
            "window.opened = []; await window.tolvo.listen('auth://token', (e) => window.opened.push(e.payload));"
            " return null;");
  // No browser may stand in when the handler is missing.
  const std::string env = "env -u TOLVO_NON_UNIQUE -u XDG_CONFIG_HOME -u XDG_CURRENT_DESKTOP HOME='" + home +
                          "' XDG_DATA_HOME='" + home + "/.local/share' XDG_DATA_DIRS='" + prefix +
                          "/share:/usr/share' BROWSER=/bin/false TOLVO_APP_DIR='" + app + "' ";
  const std::string script = std::string(TOLVO_TEST_DATA) + "/../../../scripts/install.sh";
  ASSERT_EQ(std::system((env + "'" + script + "' '' '" + prefix + "' >/dev/null").c_str()), 0);
  EXPECT_TRUE(fs::exists(prefix + "/share/applications/ru.varnel.tolvo.desktop"));
  EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/128x128/apps/ru.varnel.tolvo.png"));
  EXPECT_TRUE(fs::exists(prefix + "/lib/tolvo/sidecar/dist/index.js"));
  ASSERT_EQ(std::system((env + "xdg-open 'tolvo://auth?token=from-xdg&email=x%40y.ru'").c_str()), 0);

  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.opened.length;") == 1; }));
  EXPECT_EQ(gui::eval_json("main", "return window.opened[0];"),
            json({{"email", "x@y.ru"}, {"token", "from-xdg"}, {"url", "tolvo://auth?token=from-xdg&email=x%40y.ru"}}));
}

}  // namespace
