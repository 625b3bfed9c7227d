#include "shell/setup.h"

#include <cstdio>

namespace tolvo {

void setup_app(const App& app) {
  if (app.find_window("main")) {
    auto r = app.apply_window_vibrancy("main", 13, 12.0);
    if (!r) std::fprintf(stderr, "apply_vibrancy failed: %s\n", r.error().c_str());
  }
}

}  // namespace tolvo
