// The one way onto the GTK thread: every GTK and WebKit call that starts on a worker
// goes through on_main_thread. The closure lives on the heap until GLib's destroy
// notify frees it, so a source that never runs still lets go of what it holds.
#pragma once

#include <functional>

namespace tolvo {

// Runs fn on the main thread from any thread, always later (never re-entrantly).
void on_main_thread(std::function<void()> fn);

// True on the thread that runs the GTK main loop, while it runs.
bool is_main_thread();

}  // namespace tolvo
