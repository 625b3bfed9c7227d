// A stand-in for the web-view framework, so subsystems run in unit tests without a
// display: a real run time, a "main thread" of its own, windows as a set of labels,
// recorded events and window requests, cookies the test puts in, and the three paths
// under a temporary folder that goes away with the fake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"

namespace tolvo {

class FakeBackend final : public AppBackend {
 public:
  struct Options {
    unsigned workers = 4;
    unsigned blocking = 2;
  };
  struct Event {
    std::string name;
    std::string payload;  // JSON text as emitted
  };

  explicit FakeBackend(Options options);
  FakeBackend() : FakeBackend(Options{}) {}
  ~FakeBackend() override;
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // AppBackend
  Runtime& runtime() override;
  void emit(const std::string& event, std::string_view payload_json) override;
  void listen(const std::string& event, std::function<void(const std::string&)> cb) override;
  bool has_window(const std::string& label) override;
  Result<void> focus_window(const std::string& label) override;
  Result<void> request_window_close(const std::string& label) override;
  void when_window_gone(const std::string& label, std::function<void()> done) override;
  void open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) override;
  void window_cookies(const std::string& label, std::function<void(Result<std::vector<StoreCookie>>)> done) override;
  Result<void> trust_certificate_for_hosts(const std::string& pem_path, const std::vector<std::string>& hosts) override;
  void forget_outside_data(std::function<void(Result<void>)> done) override;
  void run_on_main(std::function<void()> fn) override;
  Result<std::string> resource_dir() override;
  Result<std::string> app_data_dir() override;
  Result<std::string> app_log_dir() override;

  // Events, in emission order.
  std::vector<Event> events() const;
  // Waits until at least n events were emitted; false if that did not happen in time.
  bool wait_for_events(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Windows. Closing one (here or by request) wakes everybody waiting for it to go.
  void add_window(const std::string& label);
  void close_window(const std::string& label);
  std::set<std::string> windows() const;
  std::vector<std::string> focus_requests() const;
  std::vector<std::string> close_requests() const;
  std::vector<PageWindow> opened_pages() const;
  // The next open_page_window fails with this text instead of opening.
  void fail_next_open(std::string text);
  // Runs the window's navigation hook on the main thread and gives its decision
  // (false when the window has no hook).
  bool navigate(const std::string& label, const std::string& url);

  // Cookies that window_cookies hands out, for every window.
  void set_cookies(std::vector<StoreCookie> cookies);
  // Certificates the sign-in windows were told to trust: (path, hosts) per call.
  std::vector<std::pair<std::string, std::vector<std::string>>> trusted_certificates() const;
  // How often the sign-in windows' data was cleared.
  int outside_data_forgotten() const;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_.get_id(); }
  // Waits until everything posted to the main thread so far has run.
  void drain_main();

  const std::string& root_dir() const { return root_; }
  void set_resource_dir(std::string path);

  // Stops the run time and the main thread and drops their pending work, which lets
  // go of the App copies that tasks hold. Called by FakeApp; safe to call twice.
  void shut_down();

 private:
  void post_main(std::function<void()> fn);

  mutable std::mutex m_;
  mutable std::condition_variable events_cv_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<asio::io_context> main_io_;
  std::thread main_thread_;

  std::vector<Event> events_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::set<std::string> windows_;
  std::multimap<std::string, std::function<void()>> gone_waiters_;
  std::map<std::string, NavigationHook> hooks_;
  std::vector<std::string> focus_requests_, close_requests_;
  std::vector<PageWindow> opened_pages_;
  std::optional<std::string> open_failure_;
  std::vector<StoreCookie> cookies_;
  std::vector<std::pair<std::string, std::vector<std::string>>> trusted_;
  int forgotten_ = 0;
  std::string root_, resource_dir_;
};

// A fake backend with an App over it. Declare it after whatever the test's answer
// callbacks touch: it shuts the run time down first when it goes.
struct FakeApp {
  explicit FakeApp(FakeBackend::Options options = {});
  ~FakeApp();
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  std::shared_ptr<FakeBackend> backend;
  App app;
};

// Runs a task on the fake's run time to its end, from the test thread.
template <class T>
T block_on(const App& app, asio::awaitable<T> task) {
  std::promise<T> done;
  auto result = done.get_future();
  app.spawn(
      [](asio::awaitable<T> t, std::promise<T>* p) -> asio::awaitable<void> { p->set_value(co_await std::move(t)); }(
                                                       std::move(task), &done),
      "test task");
  return result.get();
}

}  // namespace tolvo
