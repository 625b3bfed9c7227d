// Benchmark probe, preloaded (LD_PRELOAD) into the app and into the bare window alike, so
// both are measured the same way and the app carries no benchmark code of its own.
//
// It wraps webkit_web_view_load_uri: before the first load of an app://localhost/ page it
// adds to that view
//  - a main-world script that waits until BENCH_PAINT_SELECTOR matches and the next frame
//    has been painted (again after the fonts, if that frame set some loading), then
//    reports it;
//  - with BENCH_RAW_HANDLER set, a bare script-message handler "benchRaw" that answers
//    each message with its own text at once (the raw round trip the bridge is set against).
// Standard error gets "bench-load-uri <ms>" (the page's load is asked for), "bench-loaded
// <ms>" (load finished), "bench-mounted <ms>" (the selector matches) and "bench-painted
// <ms>", in
// g_get_monotonic_time milliseconds (CLOCK_MONOTONIC, as the runner's clock). Each line
// on standard input is the body of an async function run in the page's main world; its
// result comes back as "bench-result <json>" (or "bench-error <text>"). Other lines:
// "record" starts noting when each script message (the bridge's calls, or benchRaw)
// reaches the UI process and when its reply is handed back, "report" prints the gaps
// between arrivals as "bench-gaps [µs…]" (one whole round trip each; the page's clock has
// 1 ms steps, too coarse for that) and the time from each arrival to its reply as
// "bench-native [µs…]", and stops; "quit" closes the window.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

WebKitWebView* g_view = nullptr;
bool g_attached = false;
bool g_recording = false;
std::vector<gint64> g_arrivals, g_replies;

const char* kPaintScript = R"JS((() => {
  const selector = %SELECTOR%;
  // A frame's paint follows its frame callbacks, so a task queued from one runs after it.
  const afterPaint = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  let seen = false;
  const check = async () => {
    if (seen || !document.querySelector(selector)) return;
    seen = true;
    watch.disconnect();
    // The page's own clock too, for reading beside its navigation timing.
    window.__bench = { mounted: performance.now() };
    window.webkit.messageHandlers.benchPaint.postMessage("mounted");
    await afterPaint();
    // Drawn means drawn in its own fonts: the first layout may have started loading them.
    while (document.fonts.status === "loading") {
      await document.fonts.ready;
      await afterPaint();
    }
    window.__bench.painted = performance.now();
    window.webkit.messageHandlers.benchPaint.postMessage("painted");
  };
  const watch = new MutationObserver(check);
  watch.observe(document, { childList: true, subtree: true });
  check();
})();)JS";

double now_ms() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

void reply_with(JSCValue* value, WebKitScriptMessageReply* reply, const char* text) {
  JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
}

gboolean on_paint(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* what = jsc_value_to_string(value);
  std::fprintf(stderr, "bench-%s %.3f\n", what, now_ms());
  g_free(what);
  reply_with(value, reply, "");
  return TRUE;
}

// The baseline: the message's own text straight back, on the main thread.
gboolean on_raw(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  reply_with(value, reply, text);
  g_free(text);
  return TRUE;
}

// Runs at every emission of the message signal, before any handler.
gboolean on_message_hook(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  if (g_recording) g_arrivals.push_back(g_get_monotonic_time());
  return TRUE;
}

void report_gaps() {
  std::string out = "bench-gaps [";
  for (std::size_t i = 1; i < g_arrivals.size(); ++i) {
    if (i > 1) out += ',';
    out += std::to_string(g_arrivals[i] - g_arrivals[i - 1]);
  }
  out += "]\nbench-native [";
  for (std::size_t i = 0; i < g_arrivals.size() && i < g_replies.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(g_replies[i] - g_arrivals[i]);
  }
  out += "]\n";
  std::fputs(out.c_str(), stderr);
  g_recording = false;
  g_arrivals.clear();
  g_replies.clear();
}

void on_load(WebKitWebView* view, WebKitLoadEvent e, gpointer) {
  if (e != WEBKIT_LOAD_FINISHED) return;
  std::fprintf(stderr, "bench-loaded %.3f\n", now_ms());
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load), nullptr);
}

void on_eval(GObject* source, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err);
  if (!v) {
    std::fprintf(stderr, "bench-error %s\n", err ? err->message : "no value");
    if (err) g_error_free(err);
    return;
  }
  char* json = jsc_value_to_json(v, 0);
  std::fprintf(stderr, "bench-result %s\n", json ? json : "null");
  g_free(json);
  g_object_unref(v);
}

gboolean on_stdin(GIOChannel* ch, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  GIOStatus st = g_io_channel_read_line(ch, &line, &len, nullptr, nullptr);
  if (st == G_IO_STATUS_AGAIN) return TRUE;
  if (st != G_IO_STATUS_NORMAL) return FALSE;
  std::string body(line, len);
  g_free(line);
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  if (body == "quit") {
    if (g_view) gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(g_view))));
    return TRUE;
  }
  if (body == "record") {
    g_arrivals.clear();
    g_replies.clear();
    g_arrivals.reserve(100000);
    g_replies.reserve(100000);
    g_recording = true;
    return TRUE;
  }
  if (body == "report") {
    report_gaps();
    return TRUE;
  }
  if (g_view && !body.empty())
    webkit_web_view_call_async_javascript_function(g_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_eval, nullptr);
  return TRUE;
}

std::string js_string(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

void attach(WebKitWebView* view) {
  g_attached = true;
  g_view = view;
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  const char* selector = std::getenv("BENCH_PAINT_SELECTOR");
  if (selector && *selector) {
    std::string script = kPaintScript;
    script.replace(script.find("%SELECTOR%"), 10, js_string(selector));
    g_signal_connect(ucm, "script-message-with-reply-received::benchPaint", G_CALLBACK(on_paint), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "benchPaint", nullptr);
    const char* allow[] = {"app://localhost/*", nullptr};
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }
  if (std::getenv("BENCH_RAW_HANDLER")) {
    g_signal_connect(ucm, "script-message-with-reply-received::benchRaw", G_CALLBACK(on_raw), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "benchRaw", nullptr);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  g_signal_add_emission_hook(g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER),
                             0, on_message_hook, nullptr, nullptr);
  GIOChannel* ch = g_io_channel_unix_new(0);
  g_io_channel_set_flags(ch, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_add_watch(ch, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  g_io_channel_unref(ch);
}

// The web and network processes are started later with this environment: keep the
// probe out of them.
__attribute__((constructor)) void leave_children_alone() { unsetenv("LD_PRELOAD"); }

}  // namespace

// Wrapped to note when a reply leaves the UI process (the app's replies, and benchRaw's).
extern "C" void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  using Fn = void (*)(WebKitScriptMessageReply*, JSCValue*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
  if (g_recording) g_replies.push_back(g_get_monotonic_time());
  real(reply, value);
}

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using Fn = void (*)(WebKitWebView*, const gchar*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  if (!g_attached && uri && g_str_has_prefix(uri, "app://localhost/")) {
    std::fprintf(stderr, "bench-load-uri %.3f\n", now_ms());
    attach(view);
  }
  real(view, uri);
}
