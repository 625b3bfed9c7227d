// Windows by label. A Window owns its GTK window and web view, decides every navigation
// of its view (one policy per kind: the app's own pages, or an outside page with the
// caller's hook) and hands the page's calls to whoever built it. The registry is changed
// on the main thread only; has() and when_gone() answer from any thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/context.h"

namespace tolvo {

inline constexpr const char* kAppOrigin = "app://localhost";

// Is this uri of the origin (the origin, then nothing or a path)?
bool is_app_url(const char* uri, std::string_view origin = kAppOrigin);

// Where the app's own pages come from: app://localhost, or in a development build the
// development server, its port included.
struct PageOrigin {
  std::string origin = kAppOrigin;
  // The pages WebKit injects the bridge into. Its match patterns name no port, so the
  // bridge's scripts go on only on the exact origin.
  std::string pattern = "app://localhost/*";
  bool holds(const char* uri) const { return is_app_url(uri, origin); }
};
Result<PageOrigin> page_origin_of(const Context& ctx);
// May this address go to the default browser (http, https, mailto, tel)?
bool opens_in_browser(const std::string& uri);
// Opens the address in the user's default application for it, as
// g_app_info_launch_default_for_uri does, but the program starts with the file-mode mask
// the app was started with: the app's private one is for the app's own files.
bool open_in_default_app(const std::string& uri, GError** error);
// May a sign-in page's new-window request load this address in its own window (http and
// https only: a javascript:, data: or blob: address there would run in the top page)?
bool opens_in_sign_in_window(const std::string& uri);

class Window;
// A page call of an app window: the message and the reply it is owed, on the main thread.
using PageCallSink = std::function<void(const Window& from, JSCValue* message, WebKitScriptMessageReply* reply)>;

// What an app window is built from, besides its configuration.
struct AppWindowParts {
  GtkApplication* gapp = nullptr;
  WebKitWebContext* context = nullptr;
  const PageOrigin* origin = nullptr;
  const std::string* page_script = nullptr;      // the bridge's shim and facility scripts
  const std::string* isolated_script = nullptr;  // the bridge's isolated half
  const Icon* icon = nullptr;
  PageCallSink on_page_call;
};

class Window {
 public:
  // Main thread. on_gone runs with the label when GTK destroys the window.
  static std::unique_ptr<Window> app_page(const WindowConfig& cfg, const AppWindowParts& parts,
                                          bool controlled_by_automation,
                                          std::function<void(const std::string&)> on_gone);
  static std::unique_ptr<Window> outside_page(const PageWindow& spec, GtkApplication* gapp, WebKitWebContext* context,
                                              NavigationHook hook, std::function<void(const std::string&)> on_gone);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  bool app_page() const { return app_page_; }
  // Shows the window with its first page.
  void show(const std::string& uri);

 private:
  Window(std::string label, bool app_page, GtkWidget* window, WebKitWebView* view,
         std::function<void(const std::string&)> on_gone);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_page_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  std::string label_;
  bool app_page_;
  GtkWidget* window_;                             // a reference of ours
  WebKitWebView* view_;                           // a reference of ours
  WebKitUserContentManager* messages_ = nullptr;  // app pages: where their calls arrive
  const PageOrigin* origin_ = nullptr;            // app pages: where they may go
  NavigationHook hook_;
  PageCallSink on_page_call_;
  std::function<void(const std::string&)> on_gone_;
};

class WindowRegistry {
 public:
  bool has(const std::string& label) const;
  // Calls done once no window carries the label (at once when none does).
  void when_gone(const std::string& label, std::function<void()> done);

  // Main thread only.
  Window* find(const std::string& label) const;
  std::vector<Window*> app_pages() const;
  Window& add(std::unique_ptr<Window> w);
  // The window went: forget it, then wake its waiters.
  void remove(const std::string& label);
  // Passed to a new window, so that its going reaches the registry.
  std::function<void(const std::string&)> remover() {
    return [this](const std::string& label) { remove(label); };
  }

 private:
  mutable std::mutex m_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::multimap<std::string, std::function<void()>> waiters_;
};

}  // namespace tolvo
