// The two web contexts and the app's own scheme. The app's pages live in a context of
// their own that serves app://localhost/ from the embedded files, each answer with the
// content security policy; outside pages (sign-in windows) get a second context whose
// cookies persist apart from the app's. Each keeps its data under the data directory.
// The windows' start files are decompressed ahead while the web process starts.
// Main thread only; both are made on first use and live as long as this object.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/assets.h"
#include "framework/context.h"
#include "support/result.h"

namespace tolvo {

class WebContexts {
 public:
  WebContexts(const Context& ctx, std::string data_dir) : ctx_(ctx), data_dir_(std::move(data_dir)) {}
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  WebKitWebContext* app_pages();
  WebKitWebContext* outside_pages();
  // Clears every kind of the outside context's website data, cookies included, through
  // its data manager, so its running network process forgets them too.
  void forget_outside_data(std::function<void(Result<void>)> done);

  // Lets WebDriver drive the app: a session gets the view that view_for_session gives.
  void allow_automation(std::function<WebKitWebView*()> view_for_session);

 private:
  WebKitWebContext* make(const std::string& subdir);
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static GtkWidget* on_create_web_view(WebKitAutomationSession*, gpointer self);

  const Context& ctx_;
  const std::string data_dir_;
  WebKitWebContext* app_ = nullptr;
  WebKitWebContext* outside_ = nullptr;
  std::function<WebKitWebView*()> view_for_session_;
  static gboolean drop_start_files(gpointer self);
  static constexpr guint kStartFilesKept = 2;  // seconds after the first request
  std::unique_ptr<StartFiles> start_files_;
  guint drop_start_files_ = 0;
};

}  // namespace tolvo
