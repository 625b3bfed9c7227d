// Hooks for the GUI tests: run script in a window's page and read or change the
// window's size, from a test thread (never the main thread).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace tolvo::testing {

// Runs `body` as an async function in the window's page (main world) and returns the
// JSON text of its result; waits at most timeout_ms.
Result<std::string> eval_in_window(const std::string& label, const std::string& body, int timeout_ms = 10000);

// The window's current outer size as GTK reports it.
Result<std::pair<int, int>> window_size(const std::string& label);

// Asks GTK to resize the window.
Result<void> resize_window(const std::string& label, int width, int height);

// Shows the html in the window as the page at `uri`, as a failed load's own page is
// shown: no request goes out and the window's navigation policy is not asked.
Result<void> show_html(const std::string& label, const std::string& html, const std::string& uri);

// The URI the window's web view shows.
Result<std::string> window_uri(const std::string& label);

// Queues count scripts, script(0) to script(count - 1), on the window's view with one
// plain evaluation each, in order; returns once all are queued. The benchmarks' baseline
// for the batched event delivery.
Result<void> evaluate_each(const std::string& label, long count, std::function<std::string(long)> script);

// The open message or question dialog's button labels, in order; then answers it with
// "ОК" (accept) or "Отмена". Fails while no such dialog is shown.
Result<std::vector<std::string>> answer_dialog(bool accept);

// Focuses the open question or message dialog and presses the key (an X key name:
// "Return", "space", "Escape") through the display server with xdotool, once the dialog
// is mapped. Fails while no such dialog is shown.
Result<void> press_key_on_dialog(const std::string& key);

// Ends the event loop.
void quit();

}  // namespace tolvo::testing
