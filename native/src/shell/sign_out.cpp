/*
 * Does the sign-out clearing. clear_sessions pauses the agent, then closes each open job-site
 * sign-in window and waits until it is gone. Only after that does it remove the matching files
 * from the sessions directory and have the app forget outside data. sessions_facility exposes this
 * as the "clear" operation: it runs it in a spawned task and reports null or the error text.
 */
#include "shell/sign_out.h"

#include <filesystem>

#include "agent/agent_commands.h"
#include "agent/sessions_dir.h"
#include "signin/job_sites.h"

namespace tolvo {

// These are prefix tests: "agent-state.json.tmp", "auth-x.json" and "auth-x.json.bak" all match,
// but "auth.json" has no dash and does not.
bool belongs_to_sign_in(std::string_view name) {
  if (name.starts_with("agent-state.json")) return true;
  return name.starts_with("auth-") && name.find(".json") != std::string_view::npos;
}

namespace {

// Only the directory's own entries, never what a link points to, and nothing below it.
Result<void> remove_sign_in_files(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A sessions directory that does not exist means there is nothing to remove, which counts as
  // success.
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return fail("папка входов не читается: " + ec.message());
  std::string failed;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    if (!belongs_to_sign_in(name) || entry.is_directory(ec)) continue;
    // A false return with no error code means the file was already gone. Each real failure is
    // recorded and the loop continues, so all failures are reported together.
    if (!fs::remove(entry.path(), ec) && ec) failed += (failed.empty() ? "" : ", ") + name + " (" + ec.message() + ")";
  }
  if (!failed.empty()) return fail("не удалены: " + failed);
  return {};
}

}  // namespace

asio::awaitable<Result<void>> clear_sessions(App app) {
  // Stopped first: a running agent would write its memory and sessions back.
  co_await agent_pause(app);
  for (const JobSite& site : job_sites()) {
    if (!app.find_window(site.window_label)) continue;
    if (app.request_window_close(site.window_label)) co_await app.wait_window_gone(site.window_label);
  }
  auto dir = sessions_dir(app);
  if (!dir) co_return fail(dir.error());
  auto removed = remove_sign_in_files(*dir);
  // Forgetting outside data runs even when file removal failed. The file error is then returned in
  // preference to the forget result.
  auto forgot = co_await app.forget_outside_data();
  if (!removed) co_return removed;
  co_return forgot;
}

Facility sessions_facility() {
  Facility f;
  f.name = "sessions";
  f.handle = [](FacilityHost&, const App& app, FacilityCall call) {
    // An unknown operation is answered at once with an error, and nothing is spawned.
    if (call.op != "clear") return call.done(fail("sessions has no operation " + call.op));
    app.spawn(
        [](App app, std::function<void(Result<json>)> done) -> asio::awaitable<void> {
          auto cleared = co_await clear_sessions(app);
          if (!cleared) co_return done(fail(cleared.error()));
          done(json(nullptr));
        }(app, std::move(call.done)),
        "sessions clear");
  };
  return f;
}

}  // namespace tolvo
