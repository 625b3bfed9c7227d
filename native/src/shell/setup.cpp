#include "shell/setup.h"

#include <cstdio>
#include <string>

#include "shell/deep_link.h"
#include "support/private_files.h"

namespace tolvo {
namespace {

// A translucent system background is an AppKit effect; a GTK window's handle is never an
// AppKit one, so the hook says so in one line and goes on.
constexpr const char* translucency_failure = "the window's native handle is a GTK window, not an AppKit view";

}  // namespace

void setup_app(const App& app) {
  // What an older version or another mask left readable to others is tightened once.
  if (auto data = app.app_data_dir()) app.runtime().post_blocking([dir = *data] { make_tree_private(dir); });
  if (app.find_window("main")) std::fprintf(stderr, "apply_vibrancy failed: %s\n", translucency_failure);
  // Registered once and never removed; the copy of the handle lives as long as the app.
  app.listen(deep_link_event, [app](const std::string& payload) { handle_deep_link(app, payload); });
}

}  // namespace tolvo
