// The close, minimise and maximise buttons drawn over a window's page when the page
// fills the window (it draws its own header). Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace tolvo {

// A box of the three buttons acting on window; the caller places it.
GtkWidget* window_buttons(GtkWindow* window);

}  // namespace tolvo
