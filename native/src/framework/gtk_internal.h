// Internals of the GTK/WebKit framework, shared by its own files only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>

#include "framework/builder.h"

namespace tolvo {

inline constexpr const char* kAppOrigin = "app://localhost";

// Runs fn on the main thread from any thread, always later (never re-entrantly).
void on_main_thread(std::function<void()> fn);

struct WindowEntry {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool app_page = false;  // shows the embedded pages and carries the bridge
  NavigationHook hook;
  std::vector<std::function<void()>> gone;
};

class GtkBackend : public AppBackend {
 public:
  explicit GtkBackend(std::shared_ptr<StateStore> states);
  ~GtkBackend() override;

  // AppBackend
  Runtime& runtime() override { return runtime_; }
  void emit(const std::string& event, std::string payload_json) override;
  void listen(const std::string& event, std::function<void(const std::string&)> cb) override;
  bool has_window(const std::string& label) override;
  Result<void> focus_window(const std::string& label) override;
  Result<void> request_window_close(const std::string& label) override;
  void when_window_gone(const std::string& label, std::function<void()> done) override;
  void open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) override;
  Result<void> run_on_main_webview(const std::string& label, std::function<void(NativeWebView*)> fn) override;
  void get_all_cookies(NativeWebView* view, std::function<void(std::vector<StoreCookie>)> done) override;
  Result<void> trust_certificate_for_hosts(const std::string& pem_path,
                                           const std::vector<std::string>& hosts) override;
  void run_on_main(std::function<void()> fn) override { on_main_thread(std::move(fn)); }
  Result<void> apply_window_vibrancy(const std::string& label, int material, double radius) override;
  Result<std::string> resource_dir() override;
  Result<std::string> app_data_dir() override;
  Result<std::string> app_log_dir() override;

  // Framework side.
  App app() { return App(self_.lock(), states_); }
  std::weak_ptr<GtkBackend> self_;
  std::shared_ptr<StateStore> states_;
  Runtime runtime_;
  Context ctx;
  std::string key;
  std::vector<Facility> facilities;
  CommandHandler handler;
  std::function<void(const App&)> setup_hook;
  bool automation = false;
  GtkApplication* gapp = nullptr;
  WebKitWebContext* app_context = nullptr;   // the app's own pages
  WebKitWebContext* page_context = nullptr;  // external pages (sign-in windows)
  std::vector<std::string> opened_urls;      // deep links the app was opened with
  std::string page_origin = kAppOrigin;      // where the app's own pages come from
  std::string page_pattern = "app://localhost/*";  // the pages the bridge is injected into
  std::string page_script;                   // bridge + facility scripts, for app pages
  std::string isolated_script;               // the bridge's isolated-world half
  bool started = false;

  std::shared_ptr<WindowEntry> window(const std::string& label);
  Result<std::shared_ptr<WindowEntry>> create_app_window(const WindowConfig& cfg, bool controlled_by_automation);
  void start();  // on the main thread when the loop is ready: windows, then the hook
  void handle_page_call(const std::shared_ptr<WindowEntry>& w, const std::string& message,
                        std::function<void(bool, std::string)> answer);
  bool permitted(const std::string& label, const std::string& permission);
  bool has_any_grant(const std::string& label);
  void drain_events();

  std::mutex windows_m;
  std::map<std::string, std::shared_ptr<WindowEntry>> windows;
  std::vector<std::pair<std::string, std::function<void()>>> pending_gone;

 private:
  std::mutex listeners_m_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::mutex events_m_;
  std::vector<std::pair<std::string, std::string>> events_;
  bool drain_scheduled_ = false;
};

GtkBackend& backend_of(FacilityHost& host);
struct FacilityHost {
  GtkBackend* backend;
};

std::string random_key();
void handle_core(GtkBackend& b, const std::string& plugin, FacilityCall call);

}  // namespace tolvo
