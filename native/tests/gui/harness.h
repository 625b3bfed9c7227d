// The GUI test harness: the real application (framework, configuration, command table)
// runs on the main thread with the test pages embedded; tests run on a thread of their
// own and reach the windows through the framework's test hooks.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace gui {

const tolvo::App& app();
// Calls of application commands that reached the command table.
std::atomic<int>& command_calls();
// The fresh home folder the run uses.
const std::string& home();
// The origin of the app's own pages: "app://localhost", or the development server's.
const std::string& page_origin();

// How long a wait that ends on an event may take: the page, the commands it calls and
// the main thread all answer in seconds when a loaded machine runs them under ASan. It
// only ends a wait that would never end; it times nothing.
inline constexpr std::chrono::seconds kEventWait{90};

// Runs body as an async function in the window's page; the JSON text of its result.
std::string eval(const std::string& label, const std::string& body);
tolvo::json eval_json(const std::string& label, const std::string& body);
// Runs a script that leaves the window's page (a click that navigates, a new address) in a
// task of its own, once the evaluation has answered: an answer still on its way when the
// page is left may never come.
void leave_by(const std::string& label, const std::string& script);
// Loads an app page in the window and waits until it has loaded.
void load(const std::string& label, const std::string& path);
// Folders under root (root included) that are not 0700 and files that are not 0600,
// each with its mode; links and other kinds are not counted.
std::vector<std::string> not_private(const std::string& root);
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = kEventWait);

}  // namespace gui
