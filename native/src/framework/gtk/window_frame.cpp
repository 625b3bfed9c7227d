#include "framework/gtk/window_frame.h"

namespace tolvo {

namespace {
constexpr const char* kProviderKey = "tolvo-frame-css";
}  // namespace

Result<void> set_frame_color(GtkWindow* window, const std::string& color) {
  std::string rule;
  if (!color.empty()) {
    GdkRGBA c{};
    if (color.size() > 64 || !gdk_rgba_parse(&c, color.c_str())) return fail("not a colour: " + color.substr(0, 64));
    // Opaque: without a compositor nothing would show through it. The text GTK gives back
    // is the rule's only input from the page.
    c.alpha = 1;
    g_autofree char* text = gdk_rgba_to_string(&c);
    // Only the colours change: the frame keeps its width, which is where the window is
    // resized from.
    rule = std::string(".solid-csd decoration, .solid-csd decoration:backdrop { background-color: ") + text +
           "; border-color: " + text + "; box-shadow: none; }";
  }
  auto* css = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), kProviderKey));
  if (!css) {
    if (rule.empty()) return {};
    css = gtk_css_provider_new();
    // The window's own style context: the rule reaches its frame and nothing else.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(window), kProviderKey, css, g_object_unref);
  }
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  return {};
}

}  // namespace tolvo
