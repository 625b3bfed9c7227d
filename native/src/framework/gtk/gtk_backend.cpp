/*
 * Builds the GTK backend from its parts and carries out AppBackend's calls, most by posting work
 * to the main thread. The constructor draws a random call key, builds the page scripts from it,
 * and wires the emitter, facility host and page bridge to the one window registry. Both the loop's
 * activate and open handlers lead to start(), which runs once: it publishes the registry on the
 * GApplication, lets facilities build, opens each configured window and then calls the ready hook.
 * Cookie reads finish asynchronously through on_cookies, which owns the heap-allocated callback.
 */
#include "framework/gtk/gtk_backend.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework/bridge_scripts.h"
#include "framework/gtk/main_thread.h"

namespace tolvo {

namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Scanning resumes after the inserted text, so a replacement that contains from is not replaced
  // again; e.g. replacing "a" with "aa" in "aa" gives "aaaa".
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// The bridge's main-world shim, then each facility's script, all with the run's key, and
// only on the pages' exact origin (WebKit's pattern names no port).
std::string page_script(const std::vector<Facility>& facilities, const std::string& key, const PageOrigin& origin) {
  std::string script = replace_all(bridge::kShim, "%KEY%", key);
  script = replace_all(std::move(script), "%SENDER%", bridge::kSender);
  for (auto& f : facilities)
    if (!f.page_script.empty()) script += "\n" + replace_all(f.page_script, "%KEY%", key);
  // location.origin includes the scheme, host and port, so this comparison narrows the match to
  // the exact origin.
  return "if (location.origin === " + json(origin.origin).dump() + ") {\n" + script + "\n}\n";
}

// XDG_DATA_HOME counts only when it starts with a slash; otherwise HOME is used, e.g. HOME=/home/u
// and identifier x.y give /home/u/.local/share/x.y.
Result<std::string> data_dir_of(const PackageInfo& package) {
  if (package.identifier.empty()) return fail("unknown application identifier");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/" + package.identifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fail("unable to find the home directory");
  return std::string(home) + "/.local/share/" + package.identifier;
}

StoreCookie store_cookie(SoupCookie* c) {
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  StoreCookie sc;
  sc.name = text(soup_cookie_get_name(c));
  sc.value = text(soup_cookie_get_value(c));
  sc.domain = text(soup_cookie_get_domain(c));
  sc.path = text(soup_cookie_get_path(c));
  // A cookie without an expiry leaves expires at its default; microseconds are added as a
  // fraction, e.g. 100 s and 500000 µs give 100.5.
  if (GDateTime* exp = soup_cookie_get_expires(c))
    sc.expires = static_cast<double>(g_date_time_to_unix(exp)) + g_date_time_get_microsecond(exp) / 1e6;
  sc.http_only = soup_cookie_get_http_only(c);
  sc.secure = soup_cookie_get_secure(c);
  // Any other policy leaves same_site at its default.
  switch (soup_cookie_get_same_site_policy(c)) {
    case SOUP_SAME_SITE_POLICY_LAX: sc.same_site = "Lax"; break;
    case SOUP_SAME_SITE_POLICY_STRICT: sc.same_site = "Strict"; break;
    case SOUP_SAME_SITE_POLICY_NONE: sc.same_site = "None"; break;
  }
  return sc;
}

using CookiesDone = std::function<void(Result<std::vector<StoreCookie>>)>;

void on_cookies(GObject* source, GAsyncResult* res, gpointer data) {
  // Taking ownership first frees the callback on every return path, the error one included.
  std::unique_ptr<CookiesDone> done(static_cast<CookiesDone*>(data));
  g_autoptr(GError) err = nullptr;
  GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), res, &err);
  if (err) return (*done)(fail(std::string(err->message)));
  std::vector<StoreCookie> out;
  for (GList* l = list; l; l = l->next) out.push_back(store_cookie(static_cast<SoupCookie*>(l->data)));
  // The cookies are copied out before the list and each cookie in it are freed.
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  (*done)(std::move(out));
}

}  // namespace

// Members are built in their declaration order, so key_ exists before page_script_ and the bridge,
// page_script_ reads parts.facilities before facilities_ takes it, and windows_ exists before
// emitter_ and host_ refer to it; if no data directory can be found, web data goes under
// /tmp/tolvo.
GtkBackend::GtkBackend(Context ctx, Parts parts, std::shared_ptr<StateStore> states)
    : states_(std::move(states)),
      ctx_(std::move(ctx)),
      key_(random_key()),
      origin_(std::move(parts.origin)),
      page_script_(page_script(parts.facilities, key_, origin_)),
      isolated_script_(
          replace_all(replace_all(bridge::kIsolated, "%ORIGIN%", origin_.origin), "%SENDER%", bridge::kSender)),
      facilities_(std::move(parts.facilities)),
      on_ready_(std::move(parts.on_ready)),
      contexts_(ctx_, data_dir_of(ctx_.package).ok() ? *data_dir_of(ctx_.package) : std::string("/tmp/tolvo")),
      emitter_(key_, origin_, windows_),
      host_(windows_, ctx_.package, opened_urls_,
            [this](const WindowConfig& cfg) { return open_app_window(cfg, false); }),
      bridge_(ctx_, origin_, key_, facilities_, std::move(parts.commands), host_, [this] { return app(); }),
      loop_(ctx_.package.identifier,
            EventLoop::Handlers{[this] {
                                  // A later activation only brings the main window forward, and
                                  // only if it is open.
                                  if (!started_)
                                    start();
                                  else if (Window* w = windows_.find("main"))
                                    gtk_window_present(w->gtk_window());
                                },
                                [this](std::vector<std::string> urls) { on_open(std::move(urls)); }}),
      runtime_(std::max(2u, std::thread::hardware_concurrency()), 4) {}

GtkBackend::~GtkBackend() = default;

// shared_from_this needs the backend to be owned by a shared_ptr whenever app() is called.
App GtkBackend::app() { return App(shared_from_this(), states_); }

int GtkBackend::run() {
  // The arguments are read before the loop runs, because start() later consults args_.automation.
  args_ = read_loop_args();
  return loop_.run(args_);
}

void GtkBackend::on_open(std::vector<std::string> urls) {
  // Links that arrive before start are kept for facilities through opened_urls_ and also start the
  // app; every batch, first or forwarded, still goes to the pages, with invalid UTF-8 replaced
  // rather than throwing.
  if (!started_) {
    opened_urls_ = urls;
    start();
  }
  emit("deep-link://new-url", json(urls).dump(-1, ' ', false, json::error_handler_t::replace));
}

void GtkBackend::start() {
  if (started_) return;
  started_ = true;
  g_object_set_data(G_OBJECT(loop_.application()), kWindowsKey, &windows_);
  if (args_.automation) {
    // The automation hook gets a getter that presents the main window and returns its view, or
    // null while no main window exists.
    contexts_.allow_automation([this]() -> WebKitWebView* {
      Window* w = windows_.find("main");
      if (!w) return nullptr;
      gtk_window_present(w->gtk_window());
      return w->view();
    });
  }
  App handle = app();
  // Facilities build before any configured window opens; a window that fails is reported on stderr
  // and the remaining ones still open.
  for (auto& f : facilities_)
    if (f.on_build) f.on_build(host_, handle);
  for (auto& cfg : ctx_.windows) {
    // Only the main window is marked as controlled, and only under --automation.
    auto r = open_app_window(cfg, args_.automation && cfg.label == "main");
    if (!r) std::fprintf(stderr, "window %s: %s\n", cfg.label.c_str(), r.error().c_str());
  }
  if (on_ready_) on_ready_(handle);
}

Result<void> GtkBackend::open_app_window(const WindowConfig& cfg, bool controlled_by_automation) {
  // Labels are unique in the registry, so a duplicate is refused before any window is built.
  if (windows_.has(cfg.label)) return fail("a window with the label " + cfg.label + " already exists");
  AppWindowParts parts{loop_.application(),
                       contexts_.app_pages(),
                       &origin_,
                       &page_script_,
                       &isolated_script_,
                       &ctx_.window_icon,
                       [this](const Window& from, JSCValue* message, WebKitScriptMessageReply* reply) {
                         bridge_.receive(from, message, reply);
                       }};
  Window& w = windows_.add(Window::app_page(cfg, parts, controlled_by_automation, windows_.remover()));
  std::string page = cfg.page;
  // A page without a leading slash gets one, e.g. index.html opens origin + /index.html, and an
  // empty page opens the origin's root.
  if (page.empty() || page[0] != '/') page = "/" + page;
  w.show(origin_.origin + page);
  return {};
}

void GtkBackend::emit(const std::string& event, std::string_view payload_json) { emitter_.emit(event, payload_json); }

void GtkBackend::listen(const std::string& event, std::function<void(const std::string&)> cb) {
  emitter_.listen(event, std::move(cb));
}

Result<void> GtkBackend::focus_window(const std::string& label) {
  // The label is checked on the calling thread for the result and again on the main thread, since
  // the window can close in between; then the posted call does nothing.
  if (!has_window(label)) return fail("window not found: " + label);
  on_main_thread([this, label] {
    if (Window* w = windows_.find(label)) gtk_window_present(w->gtk_window());
  });
  return {};
}

Result<void> GtkBackend::request_window_close(const std::string& label) {
  // Same two checks as focus_window.
  if (!has_window(label)) return fail("window not found: " + label);
  on_main_thread([this, label] {
    if (Window* w = windows_.find(label)) gtk_window_close(w->gtk_window());
  });
  return {};
}

void GtkBackend::when_window_gone(const std::string& label, std::function<void()> done) {
  windows_.when_gone(label, std::move(done));
}

void GtkBackend::open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) {
  on_main_thread([this, spec = std::move(spec), hook = std::move(hook), done = std::move(done)]() mutable {
    // The duplicate check and the window's creation run together on the main thread, and done
    // reports the outcome; the languages apply to the whole outside-pages context, not only this
    // window.
    if (windows_.has(spec.label)) return done(fail("a window with the label " + spec.label + " already exists"));
    if (!spec.languages.empty()) {
      std::vector<const char*> langs;
      for (const auto& l : spec.languages) langs.push_back(l.c_str());
      langs.push_back(nullptr);
      webkit_web_context_set_preferred_languages(contexts_.outside_pages(), langs.data());
    }
    auto w =
        Window::outside_page(spec, loop_.application(), contexts_.outside_pages(), std::move(hook), windows_.remover());
    windows_.add(std::move(w)).show(spec.url);
    done({});
  });
}

void GtkBackend::window_cookies(const std::string& label, std::function<void(Result<std::vector<StoreCookie>>)> done) {
  on_main_thread([this, label, done = std::move(done)]() mutable {
    Window* w = windows_.find(label);
    if (!w) return done(fail("window not found: " + label));
    WebKitCookieManager* cm = webkit_web_context_get_cookie_manager(webkit_web_view_get_context(w->view()));
    // From here the callback is on the heap and on_cookies owns it.
    webkit_cookie_manager_get_all_cookies(cm, nullptr, on_cookies, new CookiesDone(std::move(done)));
  });
}

Result<void> GtkBackend::trust_certificate_for_hosts(const std::string& pem_path,
                                                     const std::vector<std::string>& hosts) {
  g_autoptr(GError) err = nullptr;
  // The file is read on the calling thread so a bad path fails at once; the certificate reference
  // passes to the posted closure, which drops it after trusting every host.
  GTlsCertificate* cert = g_tls_certificate_new_from_file(pem_path.c_str(), &err);
  if (!cert) return fail(pem_path + ": " + (err ? err->message : "unreadable certificate"));
  // Queued before any window the caller opens next, so its first load sees the trust.
  on_main_thread([this, cert, hosts] {
    for (const auto& h : hosts)
      webkit_web_context_allow_tls_certificate_for_host(contexts_.outside_pages(), cert, h.c_str());
    g_object_unref(cert);
  });
  return {};
}

void GtkBackend::forget_outside_data(std::function<void(Result<void>)> done) {
  on_main_thread([this, done = std::move(done)]() mutable { contexts_.forget_outside_data(std::move(done)); });
}

void GtkBackend::run_on_main(std::function<void()> fn) { on_main_thread(std::move(fn)); }

Result<std::string> GtkBackend::resource_dir() {
  std::error_code ec;
  // Resources sit beside the executable; if its link cannot be read, the current directory is
  // used.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string(".");
  return p.parent_path().string();
}

Result<std::string> GtkBackend::app_data_dir() { return data_dir_of(ctx_.package); }

Result<std::string> GtkBackend::app_log_dir() {
  // A data directory failure is returned unchanged; otherwise logs go in its logs subdirectory.
  auto d = app_data_dir();
  if (!d) return d;
  return *d + "/logs";
}

}  // namespace tolvo
