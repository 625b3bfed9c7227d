/*
 * Creates and tracks the app's GTK windows. Window wraps a toplevel and its web view: app_page
 * builds one for the app's own pages with the bridge scripts and message handler, outside_page one
 * for outside sites with an optional navigation hook, and show() loads and presents either.
 * decide() keeps app pages on their origin and sends web links to the default app, while outside
 * windows keep popups in place. Destroying the toplevel hands the label to on_gone, and
 * WindowRegistry, under a mutex, maps labels to Windows, releases a removed one and then wakes
 * whoever waits for it to go.
 */
#include "framework/gtk/windows.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <cstdio>

#include "framework/bridge_scripts.h"
#include "framework/gtk/window_buttons.h"
#include "support/load_failure_page.h"
#include "support/private_files.h"
#include "support/url.h"

namespace tolvo {

bool is_app_url(const char* uri, std::string_view o) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.substr(0, o.size()) == o && (u.size() == o.size() || u[o.size()] == '/');
}

Result<PageOrigin> page_origin_of(const Context& ctx) {
  PageOrigin out;
  // Other builds keep the default PageOrigin; only a development build derives the origin and the
  // script match pattern from dev_url, the pattern covering every path on that host.
  if (!ctx.dev_build) return out;
  // The page comes from the development server, with its hot reload.
  auto dev = parse_url(ctx.dev_url);
  if (!dev) return fail("invalid development address: " + dev.error());
  out.origin = dev->origin();
  out.pattern = dev->protocol() + "//" + dev->hostname() + "/*";
  return out;
}

bool opens_in_browser(const std::string& uri) {
  for (const char* p : {"http://", "https://", "mailto:", "tel:"})
    if (uri.rfind(p, 0) == 0) return true;
  return false;
}

namespace {
// In the forked child, before it runs the program.
void restore_started_mask(gpointer) { ::umask(started_file_mask()); }
}  // namespace

bool open_in_default_app(const std::string& uri, GError** error) {
  g_autofree char* scheme = g_uri_parse_scheme(uri.c_str());
  // The scheme's registered handler is tried first; with no scheme or none registered, the default
  // handler for the URI as a file is looked up, and its failure fills error.
  g_autoptr(GAppInfo) info = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
  if (!info) {
    g_autoptr(GFile) file = g_file_new_for_uri(uri.c_str());
    info = g_file_query_default_handler(file, nullptr, error);
    if (!info) return false;
  }
  GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
  // A desktop-entry app is spawned through the call that takes a child-setup function, so the
  // started program runs with started_file_mask() as its umask; other app infos are launched
  // plainly.
  if (G_IS_DESKTOP_APP_INFO(info))
    return g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(info), &uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                     restore_started_mask, nullptr, nullptr, nullptr, error);
  return g_app_info_launch_uris(info, &uris, nullptr, error);
}

bool opens_in_sign_in_window(const std::string& uri) {
  auto u = parse_url(uri);
  // Only URLs that parse_url accepts with scheme http or https count; anything unparseable is
  // false.
  return u && (u->scheme() == "http" || u->scheme() == "https");
}

namespace {

// The content's size request is the window's minimum inner size.
void set_min_size(GtkWidget* content, int w, int h) {
  // A non-positive value means no minimum on that axis and becomes -1; with neither given the
  // request is left as it is. For example (0, 300) requests (-1, 300).
  if (w <= 0 && h <= 0) return;
  gtk_widget_set_size_request(content, w > 0 ? w : -1, h > 0 ? h : -1);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "web process ended (%s); reloading the page\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
  webkit_web_view_reload(view);
}

GtkWidget* new_window(GtkApplication* gapp, const std::string& title, int width, int height) {
  GtkWidget* w = gtk_application_window_new(gapp);
  // The extra reference is the Window's: its destructor drops it, so the widget object outlives a
  // destroy until the Window itself goes.
  g_object_ref(w);
  gtk_window_set_title(GTK_WINDOW(w), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w), width, height);
  return w;
}

// The user content of an app page: the bridge's isolated half, the main-world shim with
// the facilities' scripts, both for the pages' origin only.
WebKitUserContentManager* bridged_content(const AppWindowParts& parts) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The NULL-terminated allow list limits both scripts to the pages' origin pattern; both run at
  // document start in the top frame only.
  const char* allow[] = {parts.origin->pattern.c_str(), nullptr};
  WebKitUserScript* shim = webkit_user_script_new(parts.page_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* iso =
      webkit_user_script_new_for_world(parts.isolated_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge::kWorld, allow, nullptr);
  // The isolated-world script is added before the main-world shim, and once the manager holds
  // both, the local references are dropped.
  webkit_user_content_manager_add_script(ucm, iso);
  webkit_user_content_manager_add_script(ucm, shim);
  webkit_user_script_unref(iso);
  webkit_user_script_unref(shim);
  return ucm;
}

// A page window whose page cannot load shows our own short page with a
// retry, in place of WebKit's English one. A load that was cancelled or
// turned into a download is no failure.
gboolean on_page_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
    return FALSE;
  LoadFailure why = LoadFailure::other;
  // Errors are mapped in this order; any resolver error counts as host not found, and anything
  // unmatched stays other.
  if (error->domain == G_RESOLVER_ERROR)
    why = LoadFailure::host_not_found;
  else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    why = LoadFailure::refused;
  else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    why = LoadFailure::timed_out;
  else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
    why = LoadFailure::no_network;
  std::string address = uri ? uri : "";
  // The failure page is shown under the failed address, and TRUE keeps WebKit from showing its own
  // error page.
  webkit_web_view_load_alternate_html(view, load_failure_page(why, error->message, address).c_str(), uri, nullptr);
  return TRUE;
}

}  // namespace

Window::Window(std::string label, bool app_page, GtkWidget* window, WebKitWebView* view,
               std::function<void(const std::string&)> on_gone)
    : label_(std::move(label)), app_page_(app_page), window_(window), view_(view), on_gone_(std::move(on_gone)) {
  // Each handler but load-failed gets this Window as data, which the destructor uses to disconnect
  // them; only outside pages get the replacement failure page.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (!app_page_) g_signal_connect(view_, "load-failed", G_CALLBACK(on_page_load_failed), nullptr);
}

Window::~Window() {
  // Handlers first, so no signal reaches a half-destroyed window.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (messages_) {
    g_signal_handlers_disconnect_by_data(messages_, this);
    g_object_unref(messages_);
  }
  // These drop the sunk view reference from creation and the extra window reference taken in
  // new_window.
  g_object_unref(view_);
  g_object_unref(window_);
}

std::unique_ptr<Window> Window::app_page(const WindowConfig& cfg, const AppWindowParts& parts,
                                         bool controlled_by_automation,
                                         std::function<void(const std::string&)> on_gone) {
  WebKitUserContentManager* ucm = bridged_content(parts);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context, "user-content-manager",
                                            ucm, "is-controlled-by-automation", controlled_by_automation, nullptr));
  // Sinking makes the floating reference the Window's own, released in the destructor, apart from
  // the one the container takes when the view is packed.
  g_object_ref_sink(view);
  WebKitSettings* s = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);

  GtkWidget* window = new_window(parts.gapp, cfg.title, cfg.width, cfg.height);
  // The pixbuf reads i.rgba in place as 8-bit RGBA rows of width*4 bytes, with no free function of
  // its own.
  if (parts.icon && !parts.icon->rgba.empty()) {
    const Icon& i = *parts.icon;
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(i.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, i.width, i.height,
                                                         i.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
  }
  if (cfg.overlay_title_bar || cfg.hidden_title) {
    // No title bar: the page fills the window and draws its own header. A
    // title bar that is never shown keeps GTK's own frame (its resize edges)
    // and takes no room; a shown empty one would get the theme's 46 px.
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_window_set_titlebar(GTK_WINDOW(window), bar);
  }
  // With an overlay title bar the buttons float at (buttons_x, buttons_y) over the page's top-left
  // corner, and the minimum size goes on the overlay that fills the window.
  if (cfg.overlay_title_bar) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    GtkWidget* buttons = window_buttons(GTK_WINDOW(window));
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_margin_start(buttons, cfg.buttons_x);
    gtk_widget_set_margin_top(buttons, cfg.buttons_y);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
    gtk_container_add(GTK_CONTAINER(window), overlay);
    set_min_size(overlay, cfg.min_width, cfg.min_height);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    set_min_size(GTK_WIDGET(view), cfg.min_width, cfg.min_height);
  }

  std::unique_ptr<Window> w(new Window(cfg.label, true, window, view, std::move(on_gone)));
  w->messages_ = ucm;  // the view holds it too; ours goes in the destructor
  w->on_page_call_ = parts.on_page_call;
  w->origin_ = parts.origin;
  // Connect before registering, so no call can arrive unhandled.
  g_signal_connect(ucm, "script-message-with-reply-received::tolvo", G_CALLBACK(on_page_message), w.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tolvo", bridge::kWorld);
  return w;
}

std::unique_ptr<Window> Window::outside_page(const PageWindow& spec, GtkApplication* gapp, WebKitWebContext* context,
                                             NavigationHook hook, std::function<void(const std::string&)> on_gone) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_ref_sink(view);
  if (!spec.user_agent.empty())
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view), spec.user_agent.c_str());
  GtkWidget* window = new_window(gapp, spec.title, spec.width, spec.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  set_min_size(GTK_WIDGET(view), spec.min_width, spec.min_height);
  std::unique_ptr<Window> w(new Window(spec.label, false, window, view, std::move(on_gone)));
  w->hook_ = std::move(hook);
  return w;
}

// Loading starts before the window is shown, and only app pages give the view keyboard focus.
void Window::show(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
  gtk_widget_show_all(window_);
  if (app_page_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // The label and callback are copied out first, since on_gone may delete this Window and its
  // members cannot be read after that.
  std::string label = w->label_;
  auto gone = w->on_gone_;
  gone(label);  // this Window is gone after this
}

gboolean Window::on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self) {
  auto* w = static_cast<Window*>(self);
  w->on_page_call_(*w, value, reply);
  // TRUE marks the message as taken here; answering the reply is left to on_page_call_.
  return TRUE;
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
  // Response decisions keep WebKit's default handling, so decide() only sees navigation and
  // new-window decisions, the kinds it casts to a navigation decision.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  return static_cast<Window*>(self)->decide(decision, type);
}

bool Window::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string u = uri ? uri : "";
  if (!app_page_) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Popups of a sign-in page stay in its own window; a frame of the page may ask for
      // one too, so only a web address is followed.
      if (opens_in_sign_in_window(u)) webkit_web_view_load_uri(view_, u.c_str());
      webkit_policy_decision_ignore(decision);
      return true;
    }
    // A hook, when set, rules only on navigation actions; every other decision, and every
    // navigation when there is no hook, is allowed.
    bool allow = !hook_ || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || hook_(u);
    if (allow)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return true;
  }
  // The app's own windows stay on the app's origin: a blank page there would stay blank
  // until a restart, and the page has no frames of its own.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && origin_->holds(uri)) {
    webkit_policy_decision_use(decision);
    return true;
  }
  // A new-window request never opens inside the app: web, mail and phone links go to the default
  // app, and anything else is dropped.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && opens_in_browser(u))
    (void)open_in_default_app(u, nullptr);
  webkit_policy_decision_ignore(decision);
  return true;
}

bool WindowRegistry::has(const std::string& label) const {
  std::lock_guard g(m_);
  return windows_.count(label) > 0;
}

void WindowRegistry::when_gone(const std::string& label, std::function<void()> done) {
  {
    std::lock_guard g(m_);
    if (windows_.count(label)) {
      // While the window is registered, done is queued for remove() to run; otherwise it runs at
      // once, outside the lock.
      waiters_.emplace(label, std::move(done));
      return;
    }
  }
  done();
}

// The pointer stays valid only until remove() destroys that window.
Window* WindowRegistry::find(const std::string& label) const {
  std::lock_guard g(m_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> WindowRegistry::app_pages() const {
  std::lock_guard g(m_);
  std::vector<Window*> out;
  for (auto& [label, w] : windows_)
    if (w->app_page()) out.push_back(w.get());
  return out;
}

Window& WindowRegistry::add(std::unique_ptr<Window> w) {
  std::lock_guard g(m_);
  // Adding a label already present replaces the earlier Window, which is destroyed here while the
  // lock is held.
  auto& slot = windows_[w->label()];
  slot = std::move(w);
  return *slot;
}

void WindowRegistry::remove(const std::string& label) {
  std::unique_ptr<Window> going;
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard g(m_);
    auto it = windows_.find(label);
    if (it != windows_.end()) {
      going = std::move(it->second);
      windows_.erase(it);
    }
    auto [b, e] = waiters_.equal_range(label);
    for (auto i = b; i != e; ++i) woken.push_back(std::move(i->second));
    waiters_.erase(b, e);
  }
  // The Window and the waiters are released only after the mutex is dropped, so its destructor and
  // the callbacks can call into the registry without deadlock; the Window goes before any waiter
  // runs.
  going.reset();
  for (auto& f : woken) f();
}

}  // namespace tolvo
