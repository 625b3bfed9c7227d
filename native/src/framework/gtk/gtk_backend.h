// The GTK/WebKit implementation of AppBackend, assembled from the framework's parts:
// the window registry, the web contexts, the event emitter, the page bridge and the
// event loop. It is built once by AppBuilder::build and lives as long as any App.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/builder.h"
#include "framework/gtk/event_emitter.h"
#include "framework/gtk/event_loop.h"
#include "framework/gtk/facility_host.h"
#include "framework/gtk/page_bridge.h"
#include "framework/gtk/web_contexts.h"
#include "framework/gtk/windows.h"

namespace tolvo {

// Where the GUI test hooks find the windows: data on the running GApplication.
inline constexpr const char* kWindowsKey = "tolvo-windows";

class GtkBackend final : public AppBackend, public std::enable_shared_from_this<GtkBackend> {
 public:
  struct Parts {
    std::vector<Facility> facilities;
    CommandHandler commands;
    std::function<void(const App&)> on_ready;
    PageOrigin origin;
  };
  GtkBackend(Context ctx, Parts parts, std::shared_ptr<StateStore> states);
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  Runtime& runtime() override { return runtime_; }
  void emit(const std::string& event, std::string_view payload_json) override;
  void listen(const std::string& event, std::function<void(const std::string&)> cb) override;
  bool has_window(const std::string& label) override { return windows_.has(label); }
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

  // Runs the event loop; returns when the application ends.
  int run();

 private:
  App app();
  void start();  // main thread, once the loop is ready: windows, then the start-up hook
  Result<void> open_app_window(const WindowConfig& cfg, bool controlled_by_automation);
  void on_open(std::vector<std::string> urls);

  std::shared_ptr<StateStore> states_;
  const Context ctx_;
  const std::string key_;
  const PageOrigin origin_;
  const std::string page_script_;
  const std::string isolated_script_;
  std::vector<Facility> facilities_;
  std::function<void(const App&)> on_ready_;
  LoopArgs args_;
  bool started_ = false;
  std::vector<std::string> opened_urls_;  // deep links of the first start
  WebContexts contexts_;
  WindowRegistry windows_;
  EventEmitter emitter_;
  FacilityHost host_;
  PageBridge bridge_;
  EventLoop loop_;
  Runtime runtime_;
};

}  // namespace tolvo
