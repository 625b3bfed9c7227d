#include "signin/sign_in_window.h"

#include <cstdio>
#include <memory>

#include "agent/sessions_dir.h"
#include "config/shared_facts.h"
#include "signin/cookie_export.h"
#include "signin/storage_state.h"
#include "support/async_mutex.h"
#include "support/url.h"

namespace tolvo {

namespace {

// One open at a time, so two quick opens of one site leave one fresh window.
AsyncMutex& open_mutex() {
  static AsyncMutex m;
  return m;
}

}  // namespace

bool on_auth_navigation(SignInWatch& watch, const std::string& url) {
  // fetch_add returns the old count, so before is 0 only for the window's first navigation, the
  // sign-in page itself, which never finishes a sign-in.
  std::uint64_t before = watch.navigation_count.fetch_add(1);
  auto parsed = parse_url(url);
  if (!parsed) return true;  // no host: no suffix matches
  std::string host = parsed->raw_host().value_or(std::string());
  if (!host_of_site(host, watch.success_suffixes) || before == 0) return true;
  std::string path = parsed->pathname();
  // A path that contains a sign-in fragment is still a sign-in step, so it does not count as
  // signed in.
  for (const auto& f : sign_in_path_fragments())
    if (path.find(f) != std::string::npos) return true;
  // exchange makes the trigger one-shot: every later navigation sees true and only allows.
  if (watch.triggered.exchange(true)) return true;
  watch.app.spawn(finish_auth(watch.app, *watch.table, watch.key, url, host, watch.window_label), "auth cookie export");
  return true;
}

asio::awaitable<void> finish_auth(App app, const JobSiteTable& table, std::string key, std::string url,
                                  std::string host, std::string window_label) {
  std::optional<std::string> path;
  auto dir = sessions_dir(app);
  if (!dir) {
    std::fprintf(stderr, "auth cookie export storage dir: %s\n", dir.error().c_str());
  } else {
    (void)create_private_directories(*dir);             // the export reports a failure
    auto task = export_cookies(app, table, key, *dir);  // named: see open_sign_in_window
    auto written = co_await std::move(task);
    if (written)
      path = *written;
    else
      std::fprintf(stderr, "auth cookie export failed: %s\n", written.error().c_str());
  }
  json payload = {{"host", host}, {"platform", key}, {"url", url}};
  // A failed export still emits the event, with storageStatePath null, so the page hears the
  // outcome either way.
  payload["storageStatePath"] = path ? json(*path) : json(nullptr);
  app.emit("auth://success", payload);
  // The window may already be gone; a close is requested only if it still exists.
  if (app.find_window(window_label)) (void)app.request_window_close(window_label);
}

asio::awaitable<Result<ordered_json>> open_sign_in_window(App app, const JobSiteTable& table, std::string key) {
  const JobSite* site = find_job_site(table, key);
  if (!site) co_return fail("платформа не поддерживается: " + key);
  // The lock lives until the coroutine ends, covering the close, the trust step and the open.
  auto lock = co_await open_mutex().lock();
  if (app.find_window(site->window_label)) {
    (void)app.request_window_close(site->window_label);
    // Waiting until the old window is gone keeps the new one from meeting a label still in use.
    co_await app.wait_window_gone(site->window_label);
  }
  auto url = parse_url(site->sign_in_url);
  if (!url) co_return fail("bad url: " + url.error());

  auto watch = std::make_shared<SignInWatch>(app);
  watch->table = &table;
  watch->success_suffixes = site->success_suffixes;
  watch->key = key;
  watch->window_label = site->window_label;

  if (!trust_cert_path().empty()) {
    // The certificate is trusted for every host in the table, not only this site's.
    auto trusted = app.trust_certificate_for_hosts(trust_cert_path(), job_site_hosts(table));
    if (!trusted) co_return fail("auth window: " + trusted.error());
  }
  PageWindow spec;
  spec.label = site->window_label;
  spec.url = url->href();
  spec.title = "Tolvo · авторизация · " + key;
  spec.width = 1100;
  spec.height = 760;
  spec.min_width = 420;
  spec.min_height = 520;
  // The agent's browser uses the session this window gets: the site sees one client.
  spec.user_agent = browser_identity().user_agent;
  spec.languages = browser_identity().languages;
  // Named, not a temporary inside the co_await: GCC 12 destroys those too early.
  NavigationHook hook = [watch](const std::string& u) { return on_auth_navigation(*watch, u); };
  auto opened = co_await app.open_page_window(std::move(spec), std::move(hook));
  if (!opened) co_return fail("auth window: " + opened.error());
  co_return ordered_json(nullptr);
}

}  // namespace tolvo
