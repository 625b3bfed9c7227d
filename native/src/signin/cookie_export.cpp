/*
 * Looks up the row for the key, checks that its sign-in window is open, then races the window's
 * cookie read against a timer of cookie_wait_limit. The cookies of the row's domains are written
 * as a storage-state file named after the key in the given directory, and its path is returned.
 */
#include "signin/cookie_export.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <vector>

#include "signin/storage_state.h"

namespace tolvo {

namespace {

// Avoids a doubled slash: both "/s/" and "/s" joined with "a.json" give "/s/a.json".
std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

asio::awaitable<Result<std::string>> export_cookies(App app, const JobSiteTable& table, std::string key,
                                                    std::string dir) {
  using namespace asio::experimental::awaitable_operators;
  const JobSite* site = find_job_site(table, key);
  if (!site) co_return fail("unsupported platform: " + key);
  const std::string label = site->window_label;
  if (!app.find_window(label)) co_return fail("auth window not found: " + label);

  asio::steady_timer timer(co_await asio::this_coro::executor, cookie_wait_limit);
  // Named, not temporaries inside the co_await: g++ 12 mishandles those.
  auto read = app.window_cookies(label);
  auto limit = timer.async_wait(asio::as_tuple(asio::use_awaitable));
  auto race = std::move(read) || std::move(limit);
  auto outcome = co_await std::move(race);
  // Index 1 is the timer's branch. The || operator yields a variant for whichever operation
  // finishes first and cancels the other.
  if (outcome.index() == 1) co_return fail("timeout waiting for WKHTTPCookieStore.getAllCookies");
  auto all = std::get<0>(std::move(outcome));
  if (!all) co_return fail("with_webview failed: " + all.error());
  auto cookies = filter_cookies(*all, site->cookie_domains);

  // The directory is created here too, so a caller need not prepare it.
  if (auto made = create_private_directories(dir); !made) co_return fail(made.error());
  std::string path = join_path(dir, "auth-" + key + ".json");
  if (auto written = write_whole_file(path, write_storage_state(cookies)); !written) co_return fail(written.error());
  co_return path;
}

}  // namespace tolvo
