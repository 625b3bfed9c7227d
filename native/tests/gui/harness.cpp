#include "harness.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "config/app_context.h"
#include "framework/assets.h"
#include "framework/builder.h"
#include "framework/testing.h"
#include "shell/commands.h"
#include "shell/startup.h"

namespace gui {
namespace {
std::optional<tolvo::App> g_app;
std::atomic<int> g_calls{0};
std::string g_home;
std::string g_origin = "app://localhost";

// The development server of a development build: the test pages over plain HTTP on
// 127.0.0.1, one request per connection. Returns its origin.
std::string serve_pages_over_http() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    tolvo::fatal_stop("the test pages' HTTP server could not listen");
  std::thread([s] {
    for (;;) {
      int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      ssize_t n;
      while (req.find("\r\n\r\n") == std::string::npos && (n = ::read(c, buf, sizeof buf)) > 0) req.append(buf, n);
      auto a = req.find(' '), b = req.find_first_of(" ?#", a + 1);
      auto asset = a == std::string::npos ? std::nullopt
                                          : tolvo::find_asset(tolvo::embedded_files(), req.substr(a + 1, b - a - 1));
      std::string out = asset ? "HTTP/1.1 200 OK\r\nContent-Type: " + asset->mime : "HTTP/1.1 404 Not Found";
      std::string body = asset ? asset->body : "";
      out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (size_t off = 0; off < out.size() && (n = ::write(c, out.data() + off, out.size() - off)) > 0;) off += n;
      ::close(c);
    }
  }).detach();
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}
}  // namespace

const std::string& page_origin() { return g_origin; }

const tolvo::App& app() { return *g_app; }
std::atomic<int>& command_calls() { return g_calls; }
const std::string& home() { return g_home; }

std::string eval(const std::string& label, const std::string& body) {
  auto r = tolvo::testing::eval_in_window(label, body, std::chrono::milliseconds(kEventWait).count());
  if (!r) {
    ADD_FAILURE() << "script in " << label << " failed: " << r.error();
    return "null";
  }
  return *r;
}

tolvo::json eval_json(const std::string& label, const std::string& body) {
  return tolvo::json::parse(eval(label, body), nullptr, false);
}

std::vector<std::string> not_private(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  auto check = [&](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;  // gone meanwhile
    unsigned mode = st.st_mode & 07777;
    if ((S_ISDIR(st.st_mode) && mode != 0700) || (S_ISREG(st.st_mode) && mode != 0600)) {
      char text[8];
      std::snprintf(text, sizeof text, "%04o", mode);
      out.push_back(p.string() + " " + text);
    }
  };
  check(root);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) check(it->path());
  return out;
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return pred();
}

void leave_by(const std::string& label, const std::string& script) {
  eval(label, "setTimeout(() => { " + script + " }, 0); return null;");
}

void load(const std::string& label, const std::string& path) {
  auto marker = std::to_string(::getpid()) + "-" + std::to_string(std::rand());
  // The document being left carries the marker, so a load of the page already shown is not
  // taken for done before the new document replaces it.
  eval(label, "window.__leaving = " + tolvo::json(marker).dump() + "; return null;");
  leave_by(label, "location.href = " + tolvo::json(path).dump() + ";");
  bool ok = wait_until([&] {
    auto u = tolvo::testing::window_uri(label);
    if (!u || u->find(path) == std::string::npos) return false;
    auto r = tolvo::testing::eval_in_window(
        label, "return window.__leaving === " + tolvo::json(marker).dump() + " ? 'left' : document.readyState;", 2000);
    return r && *r == "\"complete\"";
  });
  ASSERT_TRUE(ok) << "page " << path << " did not load in " << label;
}

}  // namespace gui

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char tmpl[] = "/tmp/tolvo-gui-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  gui::g_home = tmpl;
  setenv("HOME", tmpl, 1);
  setenv("XDG_DATA_HOME", (gui::g_home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gui::g_home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (gui::g_home + "/.cache").c_str(), 1);
  // Registered on the session bus like the real program, so that a second start of
  // the program (deep-link tests) reaches this instance.
  unsetenv("TOLVO_NON_UNIQUE");

  tolvo::prepare_process();
  int rc = 1;
  std::thread tests;
  tolvo::AppOptions options;
  options.commands = [](const tolvo::App& a, tolvo::Invoke& call) {
    ++gui::g_calls;
    return tolvo::invoke_dispatch(a, call);
  };
  options.on_ready = [&](const tolvo::App& a) {
    gui::g_app = a;
    tests = std::thread([&] {
      bool loaded = gui::wait_until(
          [] {
            // The window shows about:blank, already complete, before the app's page.
            auto r = tolvo::testing::eval_in_window("main",
                                                    "return location.origin === " + tolvo::json(gui::g_origin).dump() +
                                                        " && window.tolvo ? document.readyState : 'loading';",
                                                    2000);
            return r && *r == "\"complete\"";
          },
          gui::kEventWait);
      if (!loaded) {
        auto uri = tolvo::testing::window_uri("main");
        std::fprintf(stderr, "the main window's page (%s) never loaded\n", uri ? uri->c_str() : "none");
      } else {
        rc = RUN_ALL_TESTS();
      }
      tolvo::testing::quit();
    });
  };
  // The sandboxed test frame has an opaque origin, which 'self' does not match; the
  // scheme source lets its script run. Inline and foreign scripts stay blocked.
  options.adjust_context = [](tolvo::Context& context) {
    context.csp += "; script-src 'self' app:";
    // TOLVO_TEST_DEV_BUILD=1: run as a development build against a local server of the test pages.
    if (std::getenv("TOLVO_TEST_DEV_BUILD")) {
      gui::g_origin = gui::serve_pages_over_http();
      tolvo::use_development_server(context, gui::g_origin + "/");
    }
  };
  tolvo::run_event_loop(tolvo::build_app(std::move(options)));
  if (tests.joinable()) tests.join();
  // As the program does: end without tearing down what worker threads may still use.
  std::fflush(nullptr);
  std::_Exit(rc);
}
