/*
 * Posts closures to the default GLib main context as idle sources: run_call invokes the heap copy
 * once, and free_call deletes it when the source is destroyed, whether it ran or not.
 */
#include "framework/gtk/main_thread.h"

#include <glib.h>

namespace tolvo {

namespace {

gboolean run_call(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  if (*fn) (*fn)();
  return G_SOURCE_REMOVE;
}

void free_call(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void on_main_thread(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_call, new std::function<void()>(std::move(fn)), free_call);
}

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace tolvo
