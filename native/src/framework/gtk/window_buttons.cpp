/*
 * Builds a box of three small round buttons that close, iconify or maximise/restore a given
 * window, styled by widget name through a CSS provider added once per screen. Each button carries
 * its action as a function pointer in its object data, and one captureless click handler reads
 * that pointer back and applies it to the window it was connected with.
 */
#include "framework/gtk/window_buttons.h"

namespace tolvo {

namespace {

constexpr const char* kButtonsCss =
    "#tolvo-window-buttons button { min-width: 12px; min-height: 12px; padding: 0;"
    " border-radius: 6px; border: none; box-shadow: none; background-image: none; }"
    "#tolvo-window-buttons #close { background-color: #ff5f57; }"
    "#tolvo-window-buttons #minimize { background-color: #febc2e; }"
    "#tolvo-window-buttons #maximize { background-color: #28c840; }";

void toggle_maximized(GtkWindow* w) {
  if (gtk_window_is_maximized(w))
    gtk_window_unmaximize(w);
  else
    gtk_window_maximize(w);
}

// The screen keeps one provider for every window's buttons.
void style_buttons_once(GdkScreen* screen) {
  // The marker set on the screen below sends later calls for other windows on the same screen back
  // from here, so the provider is added only once; a null screen gets no styling.
  if (!screen || g_object_get_data(G_OBJECT(screen), "tolvo-buttons-css")) return;
  g_autoptr(GtkCssProvider) css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kButtonsCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data(G_OBJECT(screen), "tolvo-buttons-css", GINT_TO_POINTER(1));
}

}  // namespace

GtkWidget* window_buttons(GtkWindow* window) {
  struct Button {
    const char* name;
    void (*act)(GtkWindow*);
  };
  static const Button buttons[] = {
      {"close", gtk_window_close},
      {"minimize", gtk_window_iconify},
      {"maximize", toggle_maximized},
  };
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_name(box, "tolvo-window-buttons");
  for (const auto& b : buttons) {
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_name(button, b.name);
    gtk_widget_set_tooltip_text(button, b.name);
    gtk_widget_set_size_request(button, 12, 12);
    // A captureless lambda cannot hold the action, so the pointer rides on the button under this
    // key and the click handler looks it up there.
    g_object_set_data(G_OBJECT(button), "tolvo-act", reinterpret_cast<gpointer>(b.act));
    // Tied to the window: the handler goes when either object does.
    g_signal_connect_object(button, "clicked", G_CALLBACK(+[](GtkButton* btn, gpointer win) {
                              auto act =
                                  reinterpret_cast<void (*)(GtkWindow*)>(g_object_get_data(G_OBJECT(btn), "tolvo-act"));
                              act(GTK_WINDOW(win));
                            }),
                            window, GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  }
  style_buttons_once(gtk_widget_get_screen(GTK_WIDGET(window)));
  return box;
}

}  // namespace tolvo
