#include "signin/cookie_export.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "signin/storage_state.h"

namespace tolvo {

namespace {

// Filled by the store's answer, taken by the waiting export.
struct CookieSlot {
  std::mutex m;
  std::optional<std::vector<ExportedCookie>> cookies;
};

// Set once the read has finished, with or without a list.
struct CookieDone {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

void announce(CookieDone& d) {
  std::lock_guard g(d.m);
  d.done = true;
  d.cv.notify_all();
}

// On the main thread, with the store's list. Lock order: slot, then flag.
void on_all_cookies(const std::vector<StoreCookie>& all, const std::vector<std::string>& domains,
                    CookieSlot& slot, CookieDone& done) {
  auto wanted = filter_cookies(all, domains);
  std::lock_guard g(slot.m);
  slot.cookies = std::move(wanted);
  announce(done);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

Result<std::string> export_cookies(const App& app, const JobSiteTable& table, const std::string& key,
                                   const std::string& dir) {
  const JobSite* site = find_job_site(table, key);
  if (!site) return fail("unsupported platform: " + key);
  const std::string label = site->window_label;
  if (!app.find_window(label)) return fail("auth window not found: " + label);

  auto slot = std::make_shared<CookieSlot>();
  auto done = std::make_shared<CookieDone>();
  auto delivered = app.run_on_main_webview(
      label, [app, domains = site->cookie_domains, slot, done](NativeWebView* view) {
        if (!view) {
          announce(*done);  // the slot stays empty
          return;
        }
        app.get_all_cookies(view, [domains, slot, done](std::vector<StoreCookie> all) {
          on_all_cookies(all, domains, *slot, *done);
        });
      });
  if (!delivered) return fail("with_webview failed: " + delivered.error());

  {
    std::unique_lock g(done->m);
    auto deadline = std::chrono::steady_clock::now() + cookie_wait_limit;
    while (!done->done) {
      if (done->cv.wait_until(g, deadline) == std::cv_status::timeout && !done->done)
        return fail("timeout waiting for WKHTTPCookieStore.getAllCookies");
    }
  }
  std::optional<std::vector<ExportedCookie>> cookies;
  {
    std::lock_guard g(slot->m);
    cookies.swap(slot->cookies);
  }
  if (!cookies) return fail("cookie callback produced no result");

  if (auto made = create_private_directories(dir); !made) return fail(made.error());
  std::string path = join_path(dir, "auth-" + key + ".json");
  if (auto written = write_whole_file(path, write_storage_state(*cookies)); !written) return fail(written.error());
  return path;
}

}  // namespace tolvo
