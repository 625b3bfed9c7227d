// The frame GTK draws around a window of its own decorations when the screen does not
// composite (its resize edges, in the theme's light colours). An app page gives it its
// theme colour, so the frame reads as the page's edge in either theme. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "support/result.h"

namespace tolvo {

// Paints the window's frame in a CSS colour; an empty one gives GTK's own frame back.
// Anything but a colour is refused and changes nothing.
Result<void> set_frame_color(GtkWindow* window, const std::string& color);

}  // namespace tolvo
