// The GTK/WebKit implementation of the application: windows by label, the app's own
// URI scheme with its policy header, the page bridge and its permission check, the
// batched event emitter, and the event loop.
#include <fcntl.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/bridge_scripts.h"
#include "framework/gtk_internal.h"
#include "support/json.h"
#include "support/url.h"

namespace tolvo {

namespace {

// Boxes a callable so it can pass through GLib's single gpointer as the data of an idle source.
// free_main_call deletes it once the source is removed.
struct MainCall {
  std::function<void()> fn;
};

// Runs once on the main loop. Returning G_SOURCE_REMOVE drops the source after that one run, and
// GLib then calls free_main_call, the destroy notify given to g_idle_add_full. An empty fn is
// skipped, not called.
gboolean run_main_call(gpointer data) {
  auto* c = static_cast<MainCall*>(data);
  if (c->fn) c->fn();
  return G_SOURCE_REMOVE;
}

void free_main_call(gpointer data) { delete static_cast<MainCall*>(data); }

// Each search restarts at p + to.size(), past the text just inserted, so a replacement that
// contains the pattern is not replaced again. Example: s "%KEY%x", from "%KEY%", to "ab": the
// first match is at 0, which gives "abx"; the next search starts at 2 and finds nothing.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Finds the running program's directory through the /proc/self/exe link. If the link can't be
// read, it returns "." (the current directory) instead.
std::string exe_dir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return p.parent_path().string();
}

bool is_app_url(const char* uri, std::string_view o = kAppOrigin) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.substr(0, o.size()) == o && (u.size() == o.size() || u[o.size()] == '/');
}

// The request's path for app://localhost/..., or none for another host.
std::optional<std::string> app_path(const char* uri) {
  if (!is_app_url(uri)) return std::nullopt;
  std::string rest(uri + std::strlen(kAppOrigin));
  auto cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  if (rest.empty()) rest = "/";
  char* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!unescaped) return std::nullopt;  // an escaped NUL or a bad escape names no file
  std::string path(unescaped);
  g_free(unescaped);
  return path;
}

}  // namespace

// May be called from any thread. It queues fn on the default main context at default priority and
// returns at once, without waiting for fn to run.
void on_main_thread(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_main_call, new MainCall{std::move(fn)}, free_main_call);
}

// Turns 16 bytes from /dev/urandom into 32 lowercase hex characters. A failed open or a short read
// stops the process, so the run never goes on with a partly filled key.
std::string random_key() {
  unsigned char b[16];
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  ssize_t n = fd >= 0 ? ::read(fd, b, sizeof b) : -1;
  if (fd >= 0) ::close(fd);
  if (n != static_cast<ssize_t>(sizeof b)) fatal_stop("unable to read a random call key from /dev/urandom");
  static const char* hex = "0123456789abcdef";
  std::string k;
  for (unsigned char c : b) {
    // High nibble first: the byte 0xa7 becomes "a" then "7".
    k += hex[c >> 4];
    k += hex[c & 15];
  }
  return k;
}

// The message is flushed before abort, so it is written out before the process ends.
void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

GtkBackend& backend_of(FacilityHost& host) { return *host.backend; }

GtkBackend* g_running_backend = nullptr;

// The runtime's first argument is never below 2. If hardware_concurrency() reports 0 (unknown) or
// 1, it gets 2. The call key is drawn once per backend, so it lasts for the whole run.
GtkBackend::GtkBackend(std::shared_ptr<StateStore> states)
    : states_(std::move(states)),
      runtime_(std::max(2u, std::thread::hardware_concurrency()), 4),
      key(random_key()) {}

GtkBackend::~GtkBackend() = default;

// A multimap keeps every callback, so several listeners can share one event name and each is
// called.
void GtkBackend::listen(const std::string& event, std::function<void(const std::string&)> cb) {
  std::lock_guard g(listeners_m_);
  listeners_.emplace(event, std::move(cb));
}

// Native listeners are copied out under the lock and called after it is released, so a listener
// may call listen or emit again without blocking on listeners_m_. They run synchronously on the
// emitting thread, before any page sees the event.
void GtkBackend::emit(const std::string& event, std::string payload_json) {
  std::vector<std::function<void(const std::string&)>> native;
  {
    std::lock_guard g(listeners_m_);
    auto [b, e] = listeners_.equal_range(event);
    for (auto it = b; it != e; ++it) native.push_back(it->second);
  }
  for (auto& cb : native) cb(payload_json);
  bool schedule = false;
  {
    std::lock_guard g(events_m_);
    events_.emplace_back(event, std::move(payload_json));
    // Only the first emit since the last drain schedules one. Example: three emits before the main
    // loop runs give a single drain carrying all three events.
    schedule = !std::exchange(drain_scheduled_, true);
  }
  if (schedule) on_main_thread([this] { drain_events(); });
}

// Every event queued since the last drain goes to each bridged view in one evaluation,
// in the order it was emitted.
void GtkBackend::drain_events() {
  // Main thread, from the idle call queued by emit.
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard g(events_m_);
    batch.swap(events_);
    // drain_scheduled_ is cleared under the same lock as the swap. Any emit after this point
    // therefore schedules a fresh drain, and no queued event is left without one.
    drain_scheduled_ = false;
  }
  if (batch.empty()) return;
  // The script's shape for the events ("a", {"x":1}) and ("b", 2) is
  // (window.__tolvo_events_<key>||(()=>{}))([["a",{"x":1}],["b",2]]);. The no-op fallback keeps a
  // page without the receiver from throwing. Each payload is pasted in as-is, so it must already
  // be JSON text.
  std::string script = "(window.__tolvo_events_" + key + "||(()=>{}))([";
  bool first = true;
  for (auto& [event, payload] : batch) {
    if (!first) script += ',';
    first = false;
    script += '[';
    script += json(event).dump();
    script += ',';
    script += payload;
    script += ']';
  }
  script += "]);";
  // Views are collected under windows_m, and the script runs after the lock is released.
  std::vector<WebKitWebView*> views;
  {
    std::lock_guard g(windows_m);
    for (auto& [label, w] : windows)
      if (w->app_page && w->view) views.push_back(w->view);
  }
  for (auto* v : views) {
    const char* uri = webkit_web_view_get_uri(v);
    // A view that is not on the page origin at this moment, such as one showing about:blank, gets
    // no events from this batch.
    if (!is_app_url(uri, page_origin)) continue;
    // No callback is given, so the script's results and errors are discarded.
    webkit_web_view_evaluate_javascript(v, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Returns a shared_ptr, so an entry the caller holds stays alive even after the destroy handler
// erases it from the map. An unknown label gives nullptr.
std::shared_ptr<WindowEntry> GtkBackend::window(const std::string& label) {
  std::lock_guard g(windows_m);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

bool GtkBackend::has_window(const std::string& label) { return window(label) != nullptr; }

// The label is checked now and again on the main thread, because the window may be destroyed
// before the queued call runs. Success only means the request was queued.
Result<void> GtkBackend::focus_window(const std::string& label) {
  if (!has_window(label)) return fail("window not found: " + label);
  on_main_thread([this, label] {
    if (auto w = window(label)) gtk_window_present(GTK_WINDOW(w->window));
  });
  return {};
}

// gtk_window_close behaves like a click on the close button, so the window may still refuse to
// close. Success only means the request was queued.
Result<void> GtkBackend::request_window_close(const std::string& label) {
  if (!has_window(label)) return fail("window not found: " + label);
  on_main_thread([this, label] {
    if (auto w = window(label)) gtk_window_close(GTK_WINDOW(w->window));
  });
  return {};
}

// The check and the queueing happen under the same lock that on_window_destroy holds while it
// erases the entry and collects waiters. A waiter therefore can't slip in after the erase and wait
// forever. An unknown label runs done at once, on the calling thread.
void GtkBackend::when_window_gone(const std::string& label, std::function<void()> done) {
  {
    std::lock_guard g(windows_m);
    if (windows.count(label)) {
      pending_gone.emplace_back(label, std::move(done));
      return;
    }
  }
  done();
}

namespace {

// Main thread, from GTK's destroy signal. The entry is erased and its waiters collected under the
// lock, and the waiters run after it is released. Each waiter can then call back into the
// backend's window functions.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto* pair = static_cast<std::pair<GtkBackend*, std::string>*>(data);
  GtkBackend* b = pair->first;
  std::vector<std::function<void()>> gone;
  {
    std::lock_guard g(b->windows_m);
    b->windows.erase(pair->second);
    for (auto it = b->pending_gone.begin(); it != b->pending_gone.end();) {
      if (it->first == pair->second) {
        gone.push_back(std::move(it->second));
        it = b->pending_gone.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& f : gone) f();
}

// GLib calls this when the handler is disconnected, which also happens when the widget is
// finalized. It frees the backend/label pair built in register_window.
void free_label_pair(gpointer data, GClosure*) { delete static_cast<std::pair<GtkBackend*, std::string>*>(data); }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data);
// The view reloads whatever it was showing, and the cause is logged to stderr.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "web process ended (%s); reloading the page\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
  webkit_web_view_reload(view);
}

// Holds the label, not the entry. Each callback looks the window up again, so it finds nothing
// once the window has gone.
struct CallTarget {
  GtkBackend* backend;
  std::string label;
};

// A message that is not a string becomes "", which handle_page_call then refuses as unparsable.
// The reply and its JS context get extra references, so the answer may come later from any thread.
// Returning TRUE tells WebKit a reply will follow.
gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
  auto* t = static_cast<CallTarget*>(data);
  auto w = t->backend->window(t->label);
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string message = text ? text : "";
  g_free(text);
  webkit_script_message_reply_ref(reply);
  JSCContext* jsctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // Must run exactly once per message. It posts to the main thread, returns either the body string
  // or an error message, and then drops the two references taken above.
  auto answer = [reply, jsctx](bool ok, std::string body) {
    on_main_thread([reply, jsctx, ok, body = std::move(body)] {
      if (ok) {
        JSCValue* v = jsc_value_new_string(jsctx, body.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, body.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsctx);
    });
  };
  if (!w) {
    answer(false, "call refused: the calling window is gone");
    return TRUE;
  }
  t->backend->handle_page_call(w, message, std::move(answer));
  return TRUE;
}

void free_call_target(gpointer data, GClosure*) { delete static_cast<CallTarget*>(data); }

void on_uri_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* b = static_cast<GtkBackend*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_path(uri);
  std::optional<Asset> asset;
  if (path && b->ctx.files) asset = find_asset(*b->ctx.files, *path);
  std::string body, mime;
  int status = 200;
  if (asset) {
    body = std::move(asset->body);
    mime = asset->mime;
  } else {
    status = 404;
    body = "not found: " + (path ? *path : std::string(uri ? uri : ""));
    mime = "text/plain";
  }
  // g_bytes_new copies the body, so the local string may go away once this function returns.
  gsize n = body.size();
  GBytes* bytes = g_bytes_new(body.data(), n);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(n));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(resp, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Setting the headers replaces the response's own, so the type goes in here too.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", b->ctx.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  // Our references are dropped after the finish call; the response no longer needs them from us.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Each subdir gets its own data, cache and cookie file. Example: XDG_DATA_HOME=/x and identifier
// "com.a" with subdir "webview" give /x/com.a/webview/data, /x/com.a/webview/cache and
// /x/com.a/webview/cookies.sqlite. Without an app data directory, the files go under /tmp/tolvo.
WebKitWebContext* make_context(GtkBackend* b, const std::string& subdir, bool app_scheme) {
  std::string data = b->app_data_dir().ok() ? b->app_data_dir().value() : std::string("/tmp/tolvo");
  std::string base = data + "/" + subdir;
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  // Turns on the WebKit sandbox for the web processes this context starts.
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(ctx),
                                               (base + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // Only the app windows' context serves the app scheme. It is marked secure, so its pages are
  // secure contexts, and CORS-enabled.
  if (app_scheme) {
    webkit_web_context_register_uri_scheme(ctx, "app", on_uri_scheme, b, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
  }
  return ctx;
}

// Builds three round buttons: close, minimize and maximize. The click signal's one data pointer
// carries the window, so each button stores its own action as object data, and a single
// captureless handler reads it back.
GtkWidget* window_buttons(GtkWidget* window) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_name(box, "tolvo-window-buttons");
  struct Btn {
    const char* name;
    void (*act)(GtkWindow*);
  };
  static const Btn btns[] = {
      {"close", [](GtkWindow* w) { gtk_window_close(w); }},
      {"minimize", [](GtkWindow* w) { gtk_window_iconify(w); }},
      {"maximize",
       [](GtkWindow* w) {
         // Maximize toggles: a maximized window is restored, any other is maximized.
         if (gtk_window_is_maximized(w))
           gtk_window_unmaximize(w);
         else
           gtk_window_maximize(w);
       }},
  };
  for (auto& b : btns) {
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_name(button, b.name);
    gtk_widget_set_tooltip_text(button, b.name);
    gtk_widget_set_size_request(button, 12, 12);
    g_object_set_data(G_OBJECT(button), "tolvo-act", reinterpret_cast<gpointer>(b.act));
    // The unary + turns the captureless lambda into a plain function pointer, which G_CALLBACK can
    // take.
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* btn, gpointer win) {
                       auto act = reinterpret_cast<void (*)(GtkWindow*)>(g_object_get_data(G_OBJECT(btn), "tolvo-act"));
                       act(GTK_WINDOW(win));
                     }),
                     window);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  }
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "#tolvo-window-buttons button { min-width: 12px; min-height: 12px; padding: 0;"
                                  " border-radius: 6px; border: none; box-shadow: none; background-image: none; }"
                                  "#tolvo-window-buttons #close { background-color: #ff5f57; }"
                                  "#tolvo-window-buttons #minimize { background-color: #febc2e; }"
                                  "#tolvo-window-buttons #maximize { background-color: #28c840; }",
                                  -1, nullptr);
  // The provider is attached to the whole screen. Its rules reach every window's buttons through
  // the widget names set above.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return box;
}

// The content's size request is the window's minimum inner size.
void set_min_size(GtkWidget* content, int w, int h) {
  // When both values are non-positive, nothing is set. Otherwise -1 leaves the other dimension
  // free. Example: (800, 0) requests 800 wide with no height minimum.
  if (w <= 0 && h <= 0) return;
  gtk_widget_set_size_request(content, w > 0 ? w : -1, h > 0 ? h : -1);
}

// The entry goes into the map before the view's handlers are connected. Each handler gets its own
// heap copy of the label, which GLib frees on disconnect.
GtkWidget* register_window(GtkBackend* b, const std::shared_ptr<WindowEntry>& w) {
  {
    std::lock_guard g(b->windows_m);
    b->windows[w->label] = w;
  }
  g_signal_connect_data(w->window, "destroy", G_CALLBACK(on_window_destroy),
                        new std::pair<GtkBackend*, std::string>(b, w->label), free_label_pair, GConnectFlags(0));
  g_signal_connect_data(w->view, "decide-policy", G_CALLBACK(on_decide_policy), new CallTarget{b, w->label},
                        free_call_target, GConnectFlags(0));
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return w->window;
}

}  // namespace

// Main thread. A duplicate label is refused before any widget is built. Both bridge scripts go
// into the top frame only, at document start, and only on pages matching page_pattern.
Result<std::shared_ptr<WindowEntry>> GtkBackend::create_app_window(const WindowConfig& cfg,
                                                                   bool controlled_by_automation) {
  if (has_window(cfg.label)) return fail("a window with the label " + cfg.label + " already exists");
  auto w = std::make_shared<WindowEntry>();
  w->label = cfg.label;
  w->app_page = true;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const char* world = "tolvo-bridge";
  // A null-terminated allow list. It limits where WebKit injects the scripts, not which pages the
  // view may load.
  const char* allow[] = {page_pattern.c_str(), nullptr};
  WebKitUserScript* shim = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* iso = webkit_user_script_new_for_world(
      isolated_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      world, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, iso);
  webkit_user_content_manager_add_script(ucm, shim);
  webkit_user_script_unref(iso);
  webkit_user_script_unref(shim);
  // Connect before registering, so no call can arrive unhandled.
  g_signal_connect_data(ucm, "script-message-with-reply-received::tolvo", G_CALLBACK(on_page_message),
                        new CallTarget{this, cfg.label}, free_call_target, GConnectFlags(0));
  // The "tolvo" handler is registered in the "tolvo-bridge" world, so only scripts in that world,
  // the isolated half, can post calls to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tolvo",
                                                                         world);

  // is-controlled-by-automation is a construct-only property, so it must be given here, when the
  // view is created.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_context, "user-content-manager",
                                         ucm, "is-controlled-by-automation", controlled_by_automation, nullptr));
  // The view holds the content manager from here on, so our reference can go.
  g_object_unref(ucm);
  WebKitSettings* s = webkit_web_view_get_settings(w->view);
  // Developer tools are off, and page scripts cannot open windows on their own.
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);

  w->window = gtk_application_window_new(gapp);
  gtk_window_set_title(GTK_WINDOW(w->window), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), cfg.width, cfg.height);
  // The pixbuf wraps ctx.window_icon.rgba without copying it and has no destroy function, so those
  // bytes must outlive the window's icon. Rows are width * 4 bytes: 8-bit RGBA.
  if (!ctx.window_icon.rgba.empty()) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(ctx.window_icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               ctx.window_icon.width, ctx.window_icon.height,
                                               ctx.window_icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(w->window), icon);
    g_object_unref(icon);
  }
  // An empty, zero-height box replaces the default title bar.
  if (cfg.overlay_title_bar || cfg.hidden_title) {
    // No title bar: the page fills the window and draws its own header.
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(bar, -1, 0);
    gtk_window_set_titlebar(GTK_WINDOW(w->window), bar);
  }
  // The buttons float over the page at its top-left corner, offset by buttons_x and buttons_y. The
  // minimum size goes on the overlay, since the overlay is now the window's content.
  if (cfg.overlay_title_bar) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(w->view));
    GtkWidget* buttons = window_buttons(w->window);
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_margin_start(buttons, cfg.buttons_x);
    gtk_widget_set_margin_top(buttons, cfg.buttons_y);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
    gtk_container_add(GTK_CONTAINER(w->window), overlay);
    set_min_size(overlay, cfg.min_width, cfg.min_height);
  } else {
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    set_min_size(GTK_WIDGET(w->view), cfg.min_width, cfg.min_height);
  }
  // Registered before the first load, so the first decide-policy call finds the entry. Without it,
  // on_decide_policy would ignore that navigation.
  register_window(this, w);
  std::string page = cfg.page;
  // "index.html" becomes "/index.html", and "" becomes "/".
  if (page.empty() || page[0] != '/') page = "/" + page;
  webkit_web_view_load_uri(w->view, (page_origin + page).c_str());
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return w;
}

// May be called from any thread. All the work and the done call happen on the main thread. done
// gets an error for a duplicate label, and success once the window is shown.
void GtkBackend::open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) {
  on_main_thread([this, spec = std::move(spec), hook = std::move(hook), done = std::move(done)]() mutable {
    if (has_window(spec.label)) {
      done(fail("a window with the label " + spec.label + " already exists"));
      return;
    }
    // Every outside window shares one lazily made "signin" context. It has its own storage and
    // cookies and does not serve the app scheme.
    if (!page_context) page_context = make_context(this, "signin", false);
    auto w = std::make_shared<WindowEntry>();
    w->label = spec.label;
    w->hook = std::move(hook);
    w->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(page_context));
    w->window = gtk_application_window_new(gapp);
    gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), spec.width, spec.height);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    set_min_size(GTK_WIDGET(w->view), spec.min_width, spec.min_height);
    // Registered before the load, so the hook sees the first navigation.
    register_window(this, w);
    webkit_web_view_load_uri(w->view, spec.url.c_str());
    gtk_widget_show_all(w->window);
    done({});
  });
}

// The label is checked now and again at delivery. fn receives the WebKitWebView behind the opaque
// NativeWebView pointer, on the main thread.
Result<void> GtkBackend::run_on_main_webview(const std::string& label, std::function<void(NativeWebView*)> fn) {
  if (!has_window(label)) return fail("window not found: " + label);
  on_main_thread([this, label, fn = std::move(fn)] {
    auto w = window(label);
    if (!w) return;  // gone before delivery: the request is dropped
    fn(reinterpret_cast<NativeWebView*>(w->view));
  });
  return {};
}

namespace {
struct CookieRequest {
  std::function<void(std::vector<StoreCookie>)> done;
};
// The unique_ptr frees the request on every path. On an error, done is never called.
void on_cookies(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<CookieRequest> req(static_cast<CookieRequest*>(data));
  GError* err = nullptr;
  GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), res, &err);
  if (err) {
    g_error_free(err);
    return;  // no list: the caller times out or reports it
  }
  std::vector<StoreCookie> out;
  for (GList* l = list; l; l = l->next) {
    auto* c = static_cast<SoupCookie*>(l->data);
    StoreCookie sc;
    sc.name = soup_cookie_get_name(c) ? soup_cookie_get_name(c) : "";
    sc.value = soup_cookie_get_value(c) ? soup_cookie_get_value(c) : "";
    sc.domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
    sc.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "";
    if (GDateTime* exp = soup_cookie_get_expires(c))
      sc.expires = static_cast<double>(g_date_time_to_unix(exp)) + g_date_time_get_microsecond(exp) / 1e6;
    sc.http_only = soup_cookie_get_http_only(c);
    sc.secure = soup_cookie_get_secure(c);
    // Any other same-site value leaves same_site as StoreCookie sets it by default.
    switch (soup_cookie_get_same_site_policy(c)) {
      case SOUP_SAME_SITE_POLICY_LAX: sc.same_site = "Lax"; break;
      case SOUP_SAME_SITE_POLICY_STRICT: sc.same_site = "Strict"; break;
      case SOUP_SAME_SITE_POLICY_NONE: sc.same_site = "None"; break;
    }
    out.push_back(std::move(sc));
  }
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  req->done(std::move(out));
}
}  // namespace

// Asks the cookie manager of the view's whole context, so the result covers every page using that
// context, not only this view's page.
void GtkBackend::get_all_cookies(NativeWebView* view, std::function<void(std::vector<StoreCookie>)> done) {
  auto* v = reinterpret_cast<WebKitWebView*>(view);
  WebKitCookieManager* cm = webkit_web_context_get_cookie_manager(webkit_web_view_get_context(v));
  webkit_cookie_manager_get_all_cookies(cm, nullptr, on_cookies, new CookieRequest{std::move(done)});
}

// The file is read on the calling thread, and a failure reads "path: reason". The trust is added
// only to the sign-in context, which is created here if it does not exist yet, once for each
// listed host.
Result<void> GtkBackend::trust_certificate_for_hosts(const std::string& pem_path,
                                                     const std::vector<std::string>& hosts) {
  GError* err = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(pem_path.c_str(), &err);
  if (!cert) {
    std::string text = err ? err->message : "unreadable certificate";
    if (err) g_error_free(err);
    return fail(pem_path + ": " + text);
  }
  // Queued before any window the caller opens next, so its first load sees the trust.
  on_main_thread([this, cert, hosts] {
    if (!page_context) page_context = make_context(this, "signin", false);
    for (const auto& h : hosts) webkit_web_context_allow_tls_certificate_for_host(page_context, cert, h.c_str());
    g_object_unref(cert);
  });
  return {};
}

// Always fails: "window not found" for an unknown label, otherwise the GTK message.
Result<void> GtkBackend::apply_window_vibrancy(const std::string& label, int, double) {
  if (!has_window(label)) return fail("window not found: " + label);
  return fail("the window's native handle is a GTK window, not an AppKit view");
}

Result<std::string> GtkBackend::resource_dir() { return exe_dir(); }

// XDG_DATA_HOME counts only when it is an absolute path. Example: identifier "com.a" with only
// HOME=/home/u set gives /home/u/.local/share/com.a. An empty identifier fails before the
// environment is read.
Result<std::string> GtkBackend::app_data_dir() {
  if (ctx.package.identifier.empty()) return fail("unknown application identifier");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/" + ctx.package.identifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail("unable to find the home directory");
  return std::string(home) + "/.local/share/" + ctx.package.identifier;
}

Result<std::string> GtkBackend::app_log_dir() {
  auto d = app_data_dir();
  if (!d) return d;
  return *d + "/logs";
}

// ---- permissions and page calls ------------------------------------------------

bool GtkBackend::has_any_grant(const std::string& label) {
  // True when any capability's window patterns match the label, whatever permissions that
  // capability holds.
  for (auto& c : ctx.capabilities)
    for (auto& pat : c.windows)
      if (label_matches(pat, label)) return true;
  return false;
}

namespace {
// Operations of the core facilities that the default set allows: queries only.
bool in_core_default(const std::string& plugin, const std::string& op) {
  // Compared with the operation as the page sends it, with underscores, not with the dashed
  // permission form.
  static const std::pair<const char*, const char*> ops[] = {
      {"app", "version"},         {"app", "name"},           {"app", "identifier"},
      {"window", "title"},        {"window", "inner_size"},  {"window", "is_maximized"},
      {"window", "is_focused"},   {"window", "label"},       {"webview", "label"},
      {"path", "resolve_directory"}, {"event", "listen"},    {"event", "unlisten"},
      {"window", "start_dragging"}};
  for (auto& [p, o] : ops)
    if (plugin == p && op == o) return true;
  return false;
}
// The operations of these plugins are checked under a "core:" prefix.
bool is_core_plugin(const std::string& p) {
  return p == "app" || p == "window" || p == "webview" || p == "path" || p == "event" || p == "image" ||
         p == "menu" || p == "resources" || p == "tray";
}
}  // namespace

// True only when a capability matching the label lists the exact permission string.
bool GtkBackend::permitted(const std::string& label, const std::string& permission) {
  for (auto& c : ctx.capabilities) {
    bool matches = false;
    for (auto& pat : c.windows) matches = matches || label_matches(pat, label);
    if (!matches) continue;
    for (auto& p : c.permissions)
      if (p == permission) return true;
  }
  return false;
}

// The checks run in this order: a JSON object with a string cmd; an app window currently on the
// page origin; this run's key; at least one grant; then a valid payload. Each refusal answers once
// and returns. Commands starting "plugin:" go to the facilities, and all others go to the app's
// handler.
void GtkBackend::handle_page_call(const std::shared_ptr<WindowEntry>& w, const std::string& message,
                                  std::function<void(bool, std::string)> answer) {
  auto parsed = parse_json(message);
  if (!parsed || !parsed->is_object() || !(*parsed)["cmd"].is_string()) {
    answer(false, "call refused: the message is not a command call");
    return;
  }
  json& m = *parsed;
  std::string cmd = m["cmd"].get<std::string>();
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!w->app_page || !is_app_url(uri, page_origin)) {
    answer(false, "call refused: " + cmd + " was called from a page that is not the app's own (" +
                      std::string(uri ? uri : "no page") + ")");
    return;
  }
  if (!m["key"].is_string() || m["key"].get<std::string>() != key) {
    answer(false, "call refused: " + cmd + " does not carry this run's call key");
    return;
  }
  if (!has_any_grant(w->label)) {
    answer(false, "call refused: window \"" + w->label + "\" has no grant, so it may not call " + cmd);
    return;
  }
  std::optional<json> payload;
  // With "bytes": true the payload stays empty and is passed on as raw. A missing or non-string
  // payload becomes {}.
  if (!(m["bytes"].is_boolean() && m["bytes"].get<bool>())) {
    if (m["payload"].is_string()) {
      auto p = parse_json(m["payload"].get<std::string>());
      if (!p) {
        answer(false, "call refused: the payload of " + cmd + " is not valid JSON: " + p.error());
        return;
      }
      payload = std::move(*p);
    } else {
      payload = json::object();
    }
  }

  // Example: "plugin:window|inner_size" gives plugin "window", op "inner_size" and permission
  // "core:window:allow-inner-size". It is also allowed by "core:default", because that pair is in
  // the default list. "plugin:fs|read_file" needs "fs:allow-read-file".
  if (cmd.rfind("plugin:", 0) == 0) {
    auto bar = cmd.find('|');
    if (bar == std::string::npos) {
      answer(false, "call refused: " + cmd + " names no operation");
      return;
    }
    // Offset 7 skips the "plugin:" prefix.
    std::string plugin = cmd.substr(7, bar - 7), op = cmd.substr(bar + 1);
    std::string perm_op = op;
    for (auto& c : perm_op)
      if (c == '_') c = '-';
    bool core = is_core_plugin(plugin);
    std::string permission = (core ? "core:" : "") + plugin + ":allow-" + perm_op;
    bool ok = permitted(w->label, permission) || (core && in_core_default(plugin, op) &&
                                                  permitted(w->label, "core:default"));
    if (!ok) {
      answer(false, "call refused: " + cmd + " is not allowed in window \"" + w->label + "\" (it lacks " +
                        permission + ")");
      return;
    }
    // A raw-bytes call to a plugin is refused only after its permission check passes.
    if (!payload) {
      answer(false, cmd + " takes JSON arguments, not bytes");
      return;
    }
    if (core) {
      // Replacing invalid UTF-8 while dumping keeps a bad string in a result from throwing.
      handle_core(*this, plugin, FacilityCall{op, std::move(*payload), w->label, [answer](Result<json> r) {
                                                if (r)
                                                  answer(true, r->dump(-1, ' ', false, json::error_handler_t::replace));
                                                else
                                                  answer(false, r.error());
                                              }});
      return;
    }
    // The first facility with this name and a handler takes the call. Each call gets a fresh
    // FacilityHost.
    for (auto& f : facilities) {
      if (f.name != plugin || !f.handle) continue;
      FacilityHost host{this};
      f.handle(host, app(),
               FacilityCall{op, std::move(*payload), w->label, [answer](Result<json> r) {
                              if (r)
                                answer(true, r->dump(-1, ' ', false, json::error_handler_t::replace));
                              else
                                answer(false, r.error());
                            }});
      return;
    }
    answer(false, "plugin " + plugin + " not found");
    return;
  }

  if (!handler) {
    answer(false, "Command " + cmd + " not found");
    return;
  }
  Invoke call(cmd, std::move(payload), w->label, answer);
  // A false return means the handler didn't know the command, so the call is rejected as not
  // found.
  if (!handler(app(), call)) call.reject("Command " + cmd + " not found");
}

// ---- navigation ------------------------------------------------------------------

namespace {
bool open_in_browser_allowed(const std::string& uri) {
  for (const char* p : {"http://", "https://", "mailto:", "tel:"})
    if (uri.rfind(p, 0) == 0) return true;
  return false;
}

// Response decisions return FALSE, which leaves them to WebKit's default. Any navigation in a
// window no longer registered is ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* t = static_cast<CallTarget*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  std::string u = uri ? uri : "";
  auto w = t->backend->window(t->label);
  if (!w) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!w->app_page) {
    bool allow = true;
    // An outside page's navigation goes ahead unless its hook returns false. Without a hook, every
    // navigation goes ahead.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w->hook) allow = w->hook(u);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Popups of a sign-in page stay in its own window.
      webkit_web_view_load_uri(w->view, u.c_str());
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (allow)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The app's own windows stay on the app's origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_url(uri, t->backend->page_origin) || u == "about:blank" || u == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A new-window request for http, https, mailto or tel opens in the user's default application. A
  // launch error is not reported, and the app view itself never follows the request.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && open_in_browser_allowed(u))
    g_app_info_launch_default_for_uri(u.c_str(), nullptr, nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}
}  // namespace

// ---- start-up and the loop ----------------------------------------------------------

namespace {
// Automation always gets the "main" window's view, brought to the front, or nullptr when there is
// none.
GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* b = static_cast<GtkBackend*>(data);
  if (auto w = b->window("main")) {
    gtk_window_present(GTK_WINDOW(w->window));
    return GTK_WIDGET(w->view);
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* b = static_cast<GtkBackend*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, b->ctx.package.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are missing or not numeric stay 0. Example: "2.5" gives 2.5.0, and "beta" gives
  // 0.0.0.
  std::sscanf(b->ctx.package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                       static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), b);
}
}  // namespace

// Runs only once per backend. The order is: the app context, automation, each facility's on_build,
// the configured windows, then the setup hook. A window that fails is logged and the rest are
// still created. Only the window labelled "main" is marked as automation-controlled.
void GtkBackend::start() {
  if (started) return;
  started = true;
  g_running_backend = this;
  app_context = make_context(this, "webview", true);
  if (automation) {
    webkit_web_context_set_automation_allowed(app_context, TRUE);
    g_signal_connect(app_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  for (auto& f : facilities)
    if (f.on_build) {
      FacilityHost host{this};
      f.on_build(host, app());
    }
  for (auto& cfg : ctx.windows) {
    auto r = create_app_window(cfg, automation && cfg.label == "main");
    if (!r) std::fprintf(stderr, "window %s: %s\n", cfg.label.c_str(), r.error().c_str());
  }
  if (setup_hook) setup_hook(app());
}

// ---- builder -------------------------------------------------------------------------

struct Built {
  std::shared_ptr<GtkBackend> backend;
};

// The backend and the App handle share one state store.
struct AppBuilder::Impl {
  std::shared_ptr<StateStore> states = std::make_shared<StateStore>();
  std::shared_ptr<GtkBackend> backend = std::make_shared<GtkBackend>(states);
  App handle{backend, states};
};

// Gives the backend a handle to the shared pointer that owns it.
AppBuilder::AppBuilder() : impl_(std::make_unique<Impl>()) { impl_->backend->self_ = impl_->backend; }
AppBuilder::~AppBuilder() = default;
App& AppBuilder::app() { return impl_->handle; }

AppBuilder& AppBuilder::add_plugin(Facility f) {
  impl_->backend->facilities.push_back(std::move(f));
  return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler h) {
  impl_->backend->handler = std::move(h);
  return *this;
}
AppBuilder& AppBuilder::setup(std::function<void(const App&)> hook) {
  impl_->backend->setup_hook = std::move(hook);
  return *this;
}

// Embedded files are required. A development build switches the page origin and the injection
// pattern to the development server. The key is substituted into the shim and into every facility
// page script. The origin is substituted into the shim and the isolated script.
Result<std::shared_ptr<Built>> AppBuilder::build(Context ctx) {
  auto& b = *impl_->backend;
  if (!ctx.files) return fail("the context has no embedded files");
  b.ctx = std::move(ctx);
  if (b.ctx.dev_build) {
    // The page comes from the development server, with its hot reload.
    auto dev = parse_url(b.ctx.dev_url);
    if (!dev) return fail("invalid development address: " + dev.error());
    b.page_origin = dev->origin();
    // A match pattern names no port; the calls' own origin check includes it.
    b.page_pattern = dev->protocol() + "//" + dev->hostname() + "/*";
  }
  std::string script = replace_all(replace_all(bridge::kShim, "%KEY%", b.key), "%ORIGIN%", b.page_origin);
  for (auto& f : b.facilities)
    if (!f.page_script.empty()) script += "\n" + replace_all(f.page_script, "%KEY%", b.key);
  b.page_script = std::move(script);
  b.isolated_script = replace_all(bridge::kIsolated, "%ORIGIN%", b.page_origin);
  return std::make_shared<Built>(Built{impl_->backend});
}

namespace {
struct ThreadJob {
  std::function<Result<Context>()> fn;
  std::optional<Result<Context>> out;
};
// Stores the builder's result in the job, for the waiting thread to read once this thread has
// joined.
void* context_thread(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  job->out.emplace(job->fn());
  return nullptr;
}
}  // namespace

// Runs the builder on a new thread with the requested stack size and joins it, so the call returns
// only once the result is ready. A failed pthread_create stops the process.
Result<Context> create_context_on_thread(size_t stack_bytes, const char* thread_name,
                                         std::function<Result<Context>()> builder) {
  ThreadJob job{std::move(builder), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t t;
  int rc = pthread_create(&t, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fatal_stop(std::string("unable to create thread with 8MiB stack: Os { code: ") + std::to_string(rc) +
               ", message: \"" + std::strerror(rc) + "\" }");
  // Linux thread names hold at most 15 characters plus the NUL, so longer names are cut.
  pthread_setname_np(t, std::string(thread_name).substr(0, 15).c_str());
  pthread_join(t, nullptr);
  return std::move(*job.out);
}

namespace {
// The first activation starts the app. Later activations, such as a second launch handed over by
// the session bus, bring "main" to the front.
void on_activate(GtkApplication*, gpointer data) {
  auto* b = static_cast<GtkBackend*>(data);
  if (!b->started) {
    b->start();
  } else if (auto w = b->window("main")) {
    gtk_window_present(GTK_WINDOW(w->window));
  }
}

// Addresses that arrive before start are also kept in opened_urls, and start runs after they are
// stored. Every open emits the addresses as a JSON array, for example ["a:b","c:d"].
void on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer data) {
  auto* b = static_cast<GtkBackend*>(data);
  json urls = json::array();
  for (gint i = 0; i < n; ++i) {
    char* uri = g_file_get_uri(files[i]);
    if (uri) urls.push_back(uri);
    g_free(uri);
  }
  bool first = !b->started;
  if (first)
    for (auto& u : urls) b->opened_urls.push_back(u.get<std::string>());
  if (first) b->start();
  b->emit("deep-link://new-url", urls.dump(-1, ' ', false, json::error_handler_t::replace));
}
}  // namespace

int run_event_loop(const std::shared_ptr<Built>& built, std::function<void(const std::string&)>) {
  auto& b = *built->backend;
  // The run keeps its own arguments: --automation is ours, URLs are deep links.
  std::vector<std::string> args;
  int argc = 0;
  char** argv = nullptr;
  {
    // /proc/self/cmdline holds the arguments separated by NUL bytes.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string a;
    while (std::getline(cmdline, a, '\0')) args.push_back(a);
  }
  std::vector<char*> av;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--automation") {
      b.automation = true;
      continue;
    }
    // GApplication sees only the program name and addresses to open.
    if (i == 0 || (args[i][0] != '-' && args[i].find(':') != std::string::npos)) av.push_back(args[i].data());
  }
  av.push_back(nullptr);
  argc = static_cast<int>(av.size()) - 1;
  argv = av.data();

  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  // A driven run stays off the bus, so a restart never hands its window to a run still
  // ending; TOLVO_AUTOMATION_UNIQUE keeps it on, for tests of links reaching a driven run.
  bool lone = b.automation && !std::getenv("TOLVO_AUTOMATION_UNIQUE");
  if (lone || std::getenv("TOLVO_NON_UNIQUE")) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  b.gapp = gtk_application_new(b.ctx.package.identifier.c_str(), flags);
  g_signal_connect(b.gapp, "activate", G_CALLBACK(on_activate), &b);
  g_signal_connect(b.gapp, "open", G_CALLBACK(on_open), &b);
  GError* err = nullptr;
  // If registration fails, the application is replaced by a non-unique one with the same two
  // handlers, and the loop runs that one.
  if (!g_application_register(G_APPLICATION(b.gapp), nullptr, &err)) {
    // No session bus: run as a lone instance rather than not at all.
    std::fprintf(stderr, "single-instance registration failed (%s); running alone\n", err ? err->message : "");
    if (err) g_clear_error(&err);
    g_object_unref(b.gapp);
    b.gapp = gtk_application_new(b.ctx.package.identifier.c_str(),
                                 GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
    g_signal_connect(b.gapp, "activate", G_CALLBACK(on_activate), &b);
    g_signal_connect(b.gapp, "open", G_CALLBACK(on_open), &b);
  }
  // Blocks in the main loop until the application quits, and returns its exit status.
  return g_application_run(G_APPLICATION(b.gapp), argc, argv);
}

}  // namespace tolvo
