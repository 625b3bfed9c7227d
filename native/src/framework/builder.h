// Building and running the application: facilities registered in order, the state
// store, the command handler, the start-up hook, the context built on a thread of its
// own, then the GTK event loop. Used by the start-up routine only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/context.h"

namespace tolvo {

// One call of a facility operation ("plugin:NAME|op") that passed the permission check.
struct FacilityCall {
  std::string op;
  json args;
  std::string window_label;
  std::function<void(Result<json>)> done;  // call once, on any thread
};

class FacilityHost;  // framework internals a facility may use (windows, dialogs)

// A platform facility: its page script (injected into the app's own pages), its
// operations, and a hook run when the application is built.
struct Facility {
  std::string name;
  std::string page_script;
  std::function<void(FacilityHost&, const App&, FacilityCall)> handle;
  std::function<void(FacilityHost&, const App&)> on_build;
};

Facility shell_facility();
Facility dialog_facility();
Facility fs_facility();
Facility os_facility();
Facility deep_link_facility();

struct Built;  // the built application, owned by the framework

class AppBuilder {
 public:
  AppBuilder();  // framework defaults, among them a new random call key
  ~AppBuilder();
  AppBuilder(const AppBuilder&) = delete;
  AppBuilder& operator=(const AppBuilder&) = delete;

  AppBuilder& add_plugin(Facility f);
  template <class T>
  AppBuilder& register_shared_state(std::shared_ptr<T> value) {
    app().register_state<T>(std::move(value));
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler h);
  AppBuilder& setup(std::function<void(const App&)> hook);

  // Prepares the event loop and the facilities; windows open when the loop is ready.
  Result<std::shared_ptr<Built>> build(Context ctx);

 private:
  App& app();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs builder on a new thread with the given stack and waits for it. Failing to start
// the thread is a fatal stop.
Result<Context> create_context_on_thread(size_t stack_bytes, const char* thread_name,
                                         std::function<Result<Context>()> builder);

// Runs the GTK event loop; returns only when the application ends.
int run_event_loop(const std::shared_ptr<Built>& app);

// Writes the message on standard error and ends the process at once, without clean-up.
[[noreturn]] void fatal_stop(const std::string& message);

}  // namespace tolvo
