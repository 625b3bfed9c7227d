#include "framework/gtk/web_contexts.h"

#include <libsoup/soup.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "framework/gtk/windows.h"

namespace tolvo {

namespace {

// The request's path for app://localhost/..., or none for another host.
std::optional<std::string> app_path(const char* uri) {
  if (!is_app_url(uri)) return std::nullopt;
  std::string rest(uri + std::strlen(kAppOrigin));
  auto cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  if (rest.empty()) rest = "/";
  g_autofree char* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!unescaped) return std::nullopt;  // an escaped NUL or a bad escape names no file
  return std::string(unescaped);
}

// The stream reads the body where it is; the bytes own it from here.
template <class Body>
GBytes* owned_bytes(Body&& body) {
  auto* owned = new Body(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Body*>(p); }, owned);
}

}  // namespace

WebContexts::~WebContexts() {
  if (drop_start_files_) g_source_remove(drop_start_files_);
  for (WebKitWebContext* c : {app_, outside_}) {
    if (!c) continue;
    g_signal_handlers_disconnect_by_data(c, this);
    g_object_unref(c);
  }
}

WebKitWebContext* WebContexts::make(const std::string& subdir) {
  std::string base = data_dir_ + "/" + subdir;
  g_autoptr(WebKitWebsiteDataManager) dm = webkit_website_data_manager_new(
      "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(ctx),
                                               (base + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return ctx;
}

WebKitWebContext* WebContexts::app_pages() {
  if (app_) return app_;
  app_ = make("webview");
  webkit_web_context_register_uri_scheme(app_, "app", serve, this, nullptr);
  // The windows' pages are asked for once the web process is up, long after this; their
  // files are ready by then. What no page asked for soon after the first is let go.
  if (ctx_.files && !ctx_.dev_build) {
    std::vector<std::string> documents;
    for (auto& w : ctx_.windows) documents.push_back(w.page.empty() || w.page[0] != '/' ? "/" + w.page : w.page);
    start_files_ = std::make_unique<StartFiles>(*ctx_.files, std::move(documents));
  }
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(app_);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
  return app_;
}

WebKitWebContext* WebContexts::outside_pages() {
  if (!outside_) outside_ = make("signin");
  return outside_;
}

void WebContexts::forget_outside_data(std::function<void(Result<void>)> done) {
  WebKitWebsiteDataManager* dm = webkit_web_context_get_website_data_manager(outside_pages());
  using Done = std::function<void(Result<void>)>;
  webkit_website_data_manager_clear(
      dm, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        g_autoptr(GError) err = nullptr;
        if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), res, &err))
          (*done)({});
        else
          (*done)(fail(std::string("данные окон входа не очищены: ") + (err ? err->message : "")));
      },
      new Done(std::move(done)));
}

// Serves only what the embedded files hold; everything else is a plain 404.
void WebContexts::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* me = static_cast<WebContexts*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_path(uri);
  const EmbeddedFile* file = path && me->ctx_.files ? find_file(*me->ctx_.files, *path) : nullptr;
  std::optional<FileBytes> prepared;
  std::optional<std::string> body;
  if (file && me->start_files_) {
    prepared = me->start_files_->take(file->key);
    if (!me->drop_start_files_) me->drop_start_files_ = g_timeout_add_seconds(kStartFilesKept, drop_start_files, me);
  }
  if (file && !prepared) body = decompress(*file);
  std::string mime;
  int status = 200;
  if (prepared || body) {
    mime = mime_type_for(file->key);
  } else {
    status = 404;
    body = "not found: " + (path ? *path : std::string(uri ? uri : ""));
    mime = "text/plain";
  }
  g_autoptr(GBytes) bytes = prepared ? owned_bytes(std::move(*prepared)) : owned_bytes(std::move(*body));
  gsize n = g_bytes_get_size(bytes);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(n));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(resp, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Setting the headers replaces the response's own, so the type goes in here too.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", me->ctx_.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(request, resp);
}

// The page has asked for its start files by now. Serving them at once left free memory
// scattered over the heap, which the allocator does not give back by itself.
gboolean WebContexts::drop_start_files(gpointer self) {
  auto* me = static_cast<WebContexts*>(self);
  me->start_files_.reset();
  me->drop_start_files_ = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void WebContexts::allow_automation(std::function<WebKitWebView*()> view_for_session) {
  view_for_session_ = std::move(view_for_session);
  webkit_web_context_set_automation_allowed(app_pages(), TRUE);
  g_signal_connect(app_pages(), "automation-started", G_CALLBACK(on_automation_started), this);
}

void WebContexts::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* me = static_cast<WebContexts*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, me->ctx_.package.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(me->ctx_.package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session belongs to the app's context, which this object owns.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

GtkWidget* WebContexts::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  WebKitWebView* v = static_cast<WebContexts*>(self)->view_for_session_();
  return v ? GTK_WIDGET(v) : nullptr;
}

}  // namespace tolvo
