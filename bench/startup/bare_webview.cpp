// The baseline of the start-up, memory and round-trip rows: a bare WebKitGTK window
// showing a minimal page from a custom scheme, with the web-process sandbox on as in the
// app. It reports nothing itself; the preloaded probe measures it as it measures the app.
// With BARE_PULSE set, the page also has one small dot pulsing by a CSS animation of its
// transform and opacity: the baseline of the screens at rest.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

static const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body style='font-family:sans-serif'><h1>Tolvo</h1><p>minimal page</p></body></html>";

static const char* kPulsePage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title><style>"
    "@keyframes pulse{from{transform:scale(1);opacity:.6}to{transform:scale(2.2);opacity:0}}"
    "i{position:absolute;width:8px;height:8px;border-radius:50%;background:#4ade80}"
    "i.p{animation:pulse 1.4s ease-out infinite}</style></head>"
    "<body style='font-family:sans-serif'><h1>Tolvo</h1><p>minimal page</p>"
    "<span style='position:relative;display:block;width:8px;height:8px'><i class=p></i><i></i></span>"
    "</body></html>";

static void on_scheme(WebKitURISchemeRequest* req, gpointer) {
  const char* page = std::getenv("BARE_PULSE") ? kPulsePage : kPage;
  GInputStream* s = g_memory_input_stream_new_from_data(page, std::strlen(page), nullptr);
  webkit_uri_scheme_request_finish(req, s, std::strlen(page), "text/html");
  g_object_unref(s);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  webkit_web_context_register_uri_scheme(ctx, "app", on_scheme, nullptr, nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 820);
  GtkWidget* view = webkit_web_view_new_with_context(ctx);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
