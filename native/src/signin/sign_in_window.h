// Sign-in windows: a job site's own sign-in page in a window of the client, watched on
// every navigation. The first navigation after the sign-in page to a page of the site
// that is not a sign-in page finishes the sign-in: the cookies are exported, the page
// hears "auth://success" and the window closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app.h"
#include "signin/job_sites.h"

namespace tolvo {

// What one sign-in window's navigation hook owns; goes with the window.
struct SignInWatch {
  explicit SignInWatch(App a) : app(std::move(a)) {}
  App app;
  const JobSiteTable* table = nullptr;  // outlives every window
  std::vector<std::string> success_suffixes;
  std::string key;  // as the command received it
  std::string window_label;
  std::atomic<std::uint64_t> navigation_count{0};
  std::atomic<bool> triggered{false};
};

// The navigation hook, on the main thread; never blocks and always allows.
bool on_auth_navigation(SignInWatch& watch, const std::string& url);

// After a recognised sign-in, as a task of its own: export, event, close.
asio::awaitable<void> finish_auth(App app, const JobSiteTable& table, std::string key, std::string url,
                                  std::string host, std::string window_label);

// Opens (or reopens) the sign-in window of the row with this key; null or the error text.
asio::awaitable<Result<ordered_json>> open_sign_in_window(App app, const JobSiteTable& table, std::string key);

}  // namespace tolvo
