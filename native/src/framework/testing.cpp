/*
 * Test-thread helpers that queue their work onto the GTK main thread with on_main_thread and then
 * block on a future until that work reports a Result or the timeout passes. Windows are found
 * through a registry that the backend attached to the default GApplication under kWindowsKey.
 * Script evaluation finishes asynchronously in on_eval, which owns the request's EvalData. The
 * dialog helpers pick the visible message dialog among GTK's toplevels. Calling a helper from the
 * main thread would block the loop that must run the work, so it would only end by timing out.
 */
#include "framework/testing.h"

#include <gdk/gdkx.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/main_thread.h"

namespace tolvo::testing {

namespace {
template <class T>
Result<T> on_main_wait(std::function<void(std::function<void(Result<T>)>)> work, int timeout_ms) {
  // The promise is shared so that a done call arriving after a timeout still has a live promise to
  // fill.
  auto p = std::make_shared<std::promise<Result<T>>>();
  auto f = p->get_future();
  on_main_thread([work = std::move(work), p] {
    auto once = std::make_shared<std::once_flag>();
    // call_once turns any second done call into a no-op, because a second set_value on a promise
    // would throw.
    work([p, once](Result<T> r) { std::call_once(*once, [&] { p->set_value(std::move(r)); }); });
  });
  // A timeout does not cancel the queued work, which may still run later.
  if (f.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready)
    return fail("timed out waiting for the main thread");
  return f.get();
}

// Main thread: the running application's window, through the data the backend left on
// GLib's default application.
Window* find(const std::string& label) {
  // Null when there is no default application, no registry attached, or no window with that label.
  GApplication* gapp = g_application_get_default();
  auto* windows = gapp ? static_cast<WindowRegistry*>(g_object_get_data(G_OBJECT(gapp), kWindowsKey)) : nullptr;
  return windows ? windows->find(label) : nullptr;
}

// Carries done through the C callback's gpointer; on_eval takes ownership of it.
struct EvalData {
  std::function<void(Result<std::string>)> done;
};

void on_eval(GObject* src, GAsyncResult* res, gpointer data) {
  // The unique_ptr frees the box on both the error path and the success path.
  std::unique_ptr<EvalData> d(static_cast<EvalData*>(data));
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
  if (!v) {
    std::string text = err ? err->message : "script failed";
    if (err) g_error_free(err);
    d->done(fail(text));
    return;
  }
  // The wrapper returns JSON.stringify text, so v is already the JSON string. For example, a body
  // that returns {a:1} yields {"a":1}.
  char* s = jsc_value_to_string(v);
  d->done(std::string(s ? s : ""));
  g_free(s);
  g_object_unref(v);
}
}  // namespace

Result<std::string> eval_in_window(const std::string& label, const std::string& body, int timeout_ms) {
  // An undefined result becomes null, so a body that returns nothing yields "null" instead of
  // failing to stringify.
  std::string wrapped =
      "const __r = await (async () => {" + body + "})(); return JSON.stringify(__r === undefined ? null : __r);";
  return on_main_wait<std::string>(
      [label, wrapped](std::function<void(Result<std::string>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        // A length of -1 means the script is nul-terminated. done now lives in EvalData and is
        // called later from on_eval.
        webkit_web_view_call_async_javascript_function(w->view(), wrapped.c_str(), -1, nullptr, nullptr, nullptr,
                                                       nullptr, on_eval, new EvalData{std::move(done)});
      },
      timeout_ms);
}

Result<std::pair<int, int>> window_size(const std::string& label) {
  return on_main_wait<std::pair<int, int>>(
      [label](std::function<void(Result<std::pair<int, int>>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        int width = 0, height = 0;
        gtk_window_get_size(w->gtk_window(), &width, &height);
        done(std::make_pair(width, height));
      },
      5000);
}

Result<void> resize_window(const std::string& label, int width, int height) {
  auto r = on_main_wait<Unit>(
      [label, width, height](std::function<void(Result<Unit>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        // This is only a request to the window manager, so window_size may still report the old
        // size right after it.
        gtk_window_resize(w->gtk_window(), width, height);
        done(Unit{});
      },
      5000);
  if (!r) return fail(r.error());
  return {};
}

Result<void> show_html(const std::string& label, const std::string& html, const std::string& uri) {
  auto r = on_main_wait<Unit>(
      [label, html, uri](std::function<void(Result<Unit>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        webkit_web_view_load_alternate_html(w->view(), html.c_str(), uri.c_str(), uri.c_str());
        done(Unit{});
      },
      5000);
  if (!r) return fail(r.error());
  return {};
}

Result<std::string> window_uri(const std::string& label) {
  return on_main_wait<std::string>(
      [label](std::function<void(Result<std::string>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        const char* u = webkit_web_view_get_uri(w->view());
        done(std::string(u ? u : ""));
      },
      5000);
}

Result<void> evaluate_each(const std::string& label, long count, std::function<std::string(long)> script) {
  auto r = on_main_wait<Unit>(
      [label, count, script = std::move(script)](std::function<void(Result<Unit>)> done) {
        Window* w = find(label);
        if (!w) return done(fail("no window " + label));
        for (long n = 0; n < count; ++n) {
          std::string s = script(n);
          // Each evaluation has no callback, so done reports that the scripts were queued, not
          // that they ran. The 600000 ms limit allows very large counts.
          webkit_web_view_evaluate_javascript(w->view(), s.c_str(), static_cast<gssize>(s.size()), nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        done(Unit{});
      },
      600000);
  if (!r) return fail(r.error());
  return {};
}

namespace {
// Main thread: the shown message or question dialog, or null.
GtkDialog* shown_dialog() {
  GList* tops = gtk_window_list_toplevels();
  GtkDialog* dialog = nullptr;
  // The loop stops at the first visible message dialog.
  for (GList* l = tops; l && !dialog; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dialog = GTK_DIALOG(l->data);
  // This frees only the list, not the windows in it.
  g_list_free(tops);
  return dialog;
}
}  // namespace

Result<void> press_key_on_dialog(const std::string& key) {
  auto id = on_main_wait<unsigned long>(
      [](std::function<void(Result<unsigned long>)> done) {
        GtkDialog* dialog = shown_dialog();
        GdkWindow* window = dialog ? gtk_widget_get_window(GTK_WIDGET(dialog)) : nullptr;
        // xdotool addresses an X window id, so the dialog must be mapped and backed by X11.
        if (!window || !gtk_widget_get_mapped(GTK_WIDGET(dialog)) || !GDK_IS_X11_WINDOW(window))
          return done(fail("no dialog"));
        done(static_cast<unsigned long>(gdk_x11_window_get_xid(window)));
      },
      5000);
  if (!id) return fail(id.error());
  // Through the X server's test extension, as a keyboard's press arrives.
  std::string cmd = "xdotool windowfocus --sync " + std::to_string(*id) + " key " + key;
  if (std::system(cmd.c_str()) != 0) return fail("xdotool could not press " + key);
  return {};
}

Result<std::vector<std::string>> answer_dialog(bool accept) {
  return on_main_wait<std::vector<std::string>>(
      [accept](std::function<void(Result<std::vector<std::string>>)> done) {
        GtkDialog* dialog = shown_dialog();
        if (!dialog) return done(fail("no dialog"));
        std::vector<std::string> labels;
        // Labels come in Cancel, then OK order, and a response with no button is skipped.
        for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK})
          if (GtkWidget* b = gtk_dialog_get_widget_for_response(dialog, response))
            labels.emplace_back(gtk_button_get_label(GTK_BUTTON(b)) ?: "");
        // The labels are read before responding, while the dialog is still shown.
        gtk_dialog_response(dialog, accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        done(std::move(labels));
      },
      5000);
}

void quit() {
  // Only queues the quit; it returns before the loop ends.
  on_main_thread([] {
    if (GApplication* gapp = g_application_get_default()) g_application_quit(gapp);
  });
}

}  // namespace tolvo::testing
