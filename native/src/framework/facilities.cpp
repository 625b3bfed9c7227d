// The platform facilities the program registers: shell, dialog, file system,
// operating-system queries and deep links, plus the framework's own core operations.
#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>

#include "framework/gtk/facility_host.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/window_frame.h"

namespace tolvo {

namespace {

// Absent, null or non-string members all give an empty text, so callers cannot tell a missing
// argument from an empty one.
std::string arg_text(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An optional member of an operation's arguments: absent or null gives the fallback,
// any other type is refused by name (the page may send anything).
Result<std::string> text_arg(const json& args, const char* name, std::string fallback) {
  // Example: {"color": null} or no "color" member gives the fallback, while {"color": 3} fails
  // with "color must be a text".
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_string()) return fail(std::string(name) + " must be a text");
  return it->get<std::string>();
}

Result<int> size_arg(const json& args, const char* name, int fallback) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_number()) return fail(std::string(name) + " must be a number");
  double v = it->get<double>();
  // The negated range test also refuses NaN. A value such as 800.7 passes and is truncated to 800,
  // and 0.5 is refused.
  if (!(v >= 1 && v <= 16384)) return fail(std::string(name) + " must be between 1 and 16384");
  return static_cast<int>(v);
}

GtkWindow* gtk_window_of(const FacilityHost& host, const std::string& label) {
  // A label that names no window gives a null parent, so dialogs then open without a parent
  // window.
  Window* w = host.window(label);
  return w ? w->gtk_window() : nullptr;
}

}  // namespace

Facility shell_facility() {
  Facility f;
  f.name = "shell";
  // A click on a link that opens a new browsing context goes to the default browser.
  f.page_script = R"JS(document.addEventListener("click", (e) => {
  if (e.defaultPrevented || !(e.target instanceof Element)) return;
  const a = e.target.closest("a");
  if (!a) return;
  const href = a.href || "";
  if (a.target !== "_blank" || !/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
  e.preventDefault();
  window.tolvo.invoke("plugin:shell|open", { path: href }).catch((err) => console.error(err));
});)JS";
  // Only "open" exists. The address must pass opens_in_browser before anything is queued, and the
  // launch itself runs on the main thread, answering null or the GError's message.
  f.handle = [](FacilityHost&, const App&, FacilityCall call) {
    if (call.op != "open") return call.done(fail("shell has no operation " + call.op));
    std::string uri = arg_text(call.args, "path");
    if (!opens_in_browser(uri)) return call.done(fail("only http, https, mailto and tel addresses can be opened"));
    on_main_thread([uri, done = call.done] {
      GError* err = nullptr;
      if (!open_in_default_app(uri, &err)) {
        std::string text = err ? err->message : "unable to open the address";
        if (err) g_error_free(err);
        return done(fail(text));
      }
      done(json(nullptr));
    });
  };
  return f;
}

Facility dialog_facility() {
  Facility f;
  f.name = "dialog";
  // Native message and confirmation dialogs; confirm answers later, as a promise.
  f.page_script = R"JS((() => {
  const ask = (op, message) => window.tolvo.invoke("plugin:dialog|" + op, { message: String(message ?? "") });
  window.alert = (message) => { ask("message", message).catch((err) => console.error(err)); };
  window.confirm = (message) => ask("confirm", message).then((v) => v === true, () => false);
})();)JS";
  f.handle = [](FacilityHost& host, const App&, FacilityCall call) {
    // The host is captured by reference, so it has to outlive the queued main-thread work. Every
    // branch answers through call.done exactly once: directly, from a response handler, or from a
    // destroy callback.
    on_main_thread([&host, call = std::move(call)]() mutable {
      GtkWindow* parent = gtk_window_of(host, call.window_label);
      if (call.op == "message" || call.op == "confirm") {
        bool confirm = call.op == "confirm";
        GtkWidget* d =
            gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                   GTK_BUTTONS_NONE, "%s", arg_text(call.args, "message").c_str());
        // Our own labels: GTK's stock ones follow the system locale, and read "Cancel" under C.UTF-8.
        GtkWidget* cancel = confirm ? gtk_dialog_add_button(GTK_DIALOG(d), "Отмена", GTK_RESPONSE_CANCEL) : nullptr;
        gtk_dialog_add_button(GTK_DIALOG(d), "ОК", GTK_RESPONSE_OK);
        // A question's "ОК" may lose or replace data, so a stray Enter or Space answers "Отмена".
        gtk_dialog_set_default_response(GTK_DIALOG(d), confirm ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
        if (cancel) gtk_widget_grab_focus(cancel);
        gtk_window_set_title(GTK_WINDOW(d), host.package().product_name.c_str());
        // The callback is moved to the heap so the signal closure can own it; the closure's
        // destroy notify deletes it.
        auto* done = new std::function<void(Result<json>)>(std::move(call.done));
        g_signal_connect_data(
            d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint response, gpointer data) {
              auto* cb = static_cast<std::function<void(Result<json>)>*>(data);
              // The same handler serves both dialog kinds, and the marker set below decides
              // whether the answer is a bool (pressed "ОК") or null.
              bool is_confirm = g_object_get_data(G_OBJECT(dlg), "tolvo-confirm") != nullptr;
              auto fn = std::move(*cb);
              *cb = nullptr;
              // The callback was moved out and its slot emptied first, so destroying the dialog,
              // which runs the destroy notify, finds nothing to call and only frees the slot, and
              // the page is answered once.
              gtk_widget_destroy(GTK_WIDGET(dlg));
              if (fn) fn(is_confirm ? json(response == GTK_RESPONSE_OK) : json(nullptr));
            }),
            done,
            +[](gpointer data, GClosure*) {
              // The slot is still filled only when the dialog goes away without a response; a
              // confirm then answers false.
              auto* cb = static_cast<std::function<void(Result<json>)>*>(data);
              if (*cb) (*cb)(json(false));
              delete cb;
            },
            GConnectFlags(0));
        // Set after connecting but before showing, so it is in place before any response can
        // arrive.
        if (confirm) g_object_set_data(G_OBJECT(d), "tolvo-confirm", GINT_TO_POINTER(1));
        gtk_widget_show(d);
        return;
      }
      if (call.op == "open" || call.op == "save") {
        bool save = call.op == "save";
        GtkFileChooserNative* n = gtk_file_chooser_native_new(
            save ? "Сохранить" : "Открыть", parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
            save ? "Сохранить" : "Открыть", "Отмена");
        // The callback lives as object data, so its clean-up runs when the native dialog is
        // finalised and answers null if no response has come.
        auto* done = new std::function<void(Result<json>)>(std::move(call.done));
        g_object_set_data_full(
            G_OBJECT(n), "tolvo-done", done, +[](gpointer data) {
              auto* cb = static_cast<std::function<void(Result<json>)>*>(data);
              if (*cb) (*cb)(json(nullptr));
              delete cb;
            });
        g_signal_connect(n, "response", G_CALLBACK(+[](GtkNativeDialog* dlg, gint response, gpointer) {
                           auto* cb = static_cast<std::function<void(Result<json>)>*>(
                               g_object_get_data(G_OBJECT(dlg), "tolvo-done"));
                           json out = nullptr;
                           // Only an accepted choice with a local file name gives a path;
                           // cancelling or a name-less choice answers null.
                           if (response == GTK_RESPONSE_ACCEPT) {
                             char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
                             if (path) out = path;
                             g_free(path);
                           }
                           auto fn = std::move(*cb);
                           *cb = nullptr;
                           // Drops the reference taken at creation; the callback was moved out
                           // first, so the object-data clean-up, if it runs now, only frees the
                           // emptied slot.
                           g_object_unref(dlg);
                           if (fn) fn(out);
                         }),
                         nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
        return;
      }
      call.done(fail("dialog has no operation " + call.op));
    });
  };
  return f;
}

Facility fs_facility() {
  Facility f;
  f.name = "fs";
  // Unknown operations fail with their name. The two known ones fail too, with the requested path
  // in the reason.
  f.handle = [](FacilityHost&, const App&, FacilityCall call) {
    if (call.op != "read_text_file" && call.op != "write_text_file")
      return call.done(fail("fs has no operation " + call.op));
    // No path is in any granted scope, so every access is refused.
    call.done(fail("forbidden path: " + arg_text(call.args, "path") + " (no file-system path is permitted)"));
  };
  return f;
}

namespace {
std::string bcp47_locale() {
  // Checked in this order, and an unset or empty variable falls through to the next. Example:
  // LANG=ru_RU.UTF-8 gives "ru-RU", and "C.UTF-8" or "POSIX" gives an empty text, which the page
  // sees as null.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX") return {};
    for (auto& c : s)
      if (c == '_') c = '-';
    return s;
  }
  return {};
}
}  // namespace

Facility os_facility() {
  Facility f;
  f.name = "os";
  // The values are shared between on_build, which fills them once, and handle, which only reads
  // them, so each operation name is a key of this object.
  auto values = std::make_shared<json>(json::object());
  f.on_build = [values](FacilityHost&, const App&) {
    // Probed once, with the system call rather than a process: this runs before the
    // first window, and the machine does not change while the program runs.
    struct utsname machine {};
    // When uname fails, version is empty and arch falls back to a guess from the pointer width.
    bool named = ::uname(&machine) == 0;
    (*values)["os_type"] = "linux";
    (*values)["platform"] = "linux";
    (*values)["family"] = "unix";
    (*values)["version"] = named ? std::string(machine.release) : std::string();
    (*values)["arch"] = named ? std::string(machine.machine) : std::string(sizeof(void*) == 8 ? "x86_64" : "x86");
    (*values)["exe_extension"] = "";
    std::string loc = bcp47_locale();
    (*values)["locale"] = loc.empty() ? json(nullptr) : json(loc);
  };
  f.handle = [values](FacilityHost&, const App&, FacilityCall call) {
    // An operation is answered by looking its name up among the probed keys, e.g. "arch" gives the
    // machine name from uname.
    auto it = values->find(call.op);
    if (it == values->end()) return call.done(fail("os has no operation " + call.op));
    call.done(*it);
  };
  return f;
}

Facility deep_link_facility() {
  Facility f;
  f.name = "deep-link";
  f.handle = [](FacilityHost& host, const App&, FacilityCall call) {
    if (call.op != "get_current") return call.done(fail("deep-link has no operation " + call.op));
    // Read on the main thread, where the host's list of opened URLs is kept. An empty list answers
    // null rather than an empty array.
    on_main_thread([&host, done = call.done] {
      if (host.opened_urls().empty()) return done(json(nullptr));
      done(json(host.opened_urls()));
    });
  };
  return f;
}

// Core operations of the framework itself (the default set and the web-view window op).
void handle_core(FacilityHost& host, const std::string& plugin, FacilityCall call) {
  // Runs on the main thread because every answer past the package data reads GTK state.
  on_main_thread([&host, plugin, call = std::move(call)]() mutable {
    Window* w = host.window(call.window_label);
    const PackageInfo& package = host.package();
    // Package data and the window label are answered even when the label names no window; every
    // later operation needs the window.
    if (plugin == "app" && call.op == "version") return call.done(json(package.version));
    if (plugin == "app" && call.op == "name") return call.done(json(package.product_name));
    if (plugin == "app" && call.op == "identifier") return call.done(json(package.identifier));
    if ((plugin == "window" || plugin == "webview") && call.op == "label") return call.done(json(call.window_label));
    if (!w) return call.done(fail("window not found: " + call.window_label));
    GtkWindow* win = w->gtk_window();
    if (plugin == "window" && call.op == "title")
      return call.done(json(gtk_window_get_title(win) ? gtk_window_get_title(win) : ""));
    if (plugin == "window" && call.op == "inner_size") {
      int width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view()));
      int height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view()));
      return call.done(json{{"height", height}, {"width", width}});
    }
    if (plugin == "window" && call.op == "is_maximized") return call.done(json(bool(gtk_window_is_maximized(win))));
    if (plugin == "window" && call.op == "is_focused") return call.done(json(bool(gtk_window_is_active(win))));
    if (plugin == "window" && call.op == "start_dragging") {
      // The pointer's current position is passed along with button 1 as the drag's start, and a
      // missing seat or pointer leaves it at 0, 0.
      GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      int x = 0, y = 0;
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(win, 1, x, y, GDK_CURRENT_TIME);
      return call.done(json(nullptr));
    }
    if (plugin == "window" && call.op == "set_frame_color") {
      // Absent or null colour becomes an empty text, which set_frame_color receives as it is.
      auto color = text_arg(call.args, "color", "");
      if (!color) return call.done(fail(color.error()));
      auto r = set_frame_color(win, *color);
      if (!r) return call.done(fail(r.error()));
      return call.done(json(nullptr));
    }
    if (plugin == "webview" && call.op == "create_webview_window") {
      auto label = text_arg(call.args, "label", "");
      auto page = text_arg(call.args, "url", "index.html");
      auto title = text_arg(call.args, "title", package.product_name);
      auto width = size_arg(call.args, "width", 800);
      auto height = size_arg(call.args, "height", 600);
      // All five arguments are checked before any is used, so the first bad one, in label, url,
      // title, width, height order, is the reason returned.
      for (const Result<std::string>* r : {&label, &page, &title})
        if (!*r) return call.done(fail(r->error()));
      for (const Result<int>* r : {&width, &height})
        if (!*r) return call.done(fail(r->error()));
      WindowConfig cfg;
      cfg.label = *label;
      cfg.page = *page;
      cfg.title = *title;
      cfg.width = *width;
      cfg.height = *height;
      if (cfg.label.empty()) return call.done(fail("a web-view window needs a label"));
      if (cfg.page.find("://") != std::string::npos || cfg.page.rfind("//", 0) == 0)
        return call.done(fail("a web-view window shows the app's own pages only"));
      auto r = host.open_app_window(cfg);
      if (!r) return call.done(fail(r.error()));
      return call.done(json(nullptr));
    }
    // Reached by any other plugin or operation pair, for example "window|close".
    call.done(fail(plugin + " has no operation " + call.op));
  });
}

}  // namespace tolvo
