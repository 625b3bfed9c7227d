/*
 * Queues emitted events as JavaScript calls for the app's pages and delivers them on the main
 * thread. emit() gives the payload to native listeners at once, then under queue_m_ appends an
 * [event, payload] pair to the last script, and posts deliver() only when none is pending.
 * deliver() takes the whole queue, closes each script and evaluates it in every app page whose
 * address origin_ holds, then keeps up to kept_scripts emptied strings. If any kept string is
 * large, a timer frees them once no delivery has happened for quiet_seconds.
 */
#include "framework/gtk/event_emitter.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "framework/gtk/main_thread.h"
#include "framework/gtk/windows.h"

namespace tolvo {

namespace {

// Past this size the next event starts a script of its own: WebKit takes one long
// script at a higher cost per byte than several of a MiB.
constexpr std::size_t script_split = 1 << 20;
// Emptied scripts kept to be filled again; one this large is kept only while events
// keep coming.
constexpr std::size_t kept_scripts = 4;
constexpr std::size_t kept_quietly = 64 * 1024;
constexpr unsigned quiet_seconds = 2;

}  // namespace

EventEmitter::EventEmitter(std::string key, const PageOrigin& origin, WindowRegistry& windows)
    : opening_("(window.__tolvo_events_" + key + "||(()=>{}))(["), origin_(origin), windows_(windows) {}

void EventEmitter::listen(const std::string& event, std::function<void(const std::string&)> cb) {
  std::lock_guard g(listeners_m_);
  listeners_.emplace(event, std::move(cb));
}

void EventEmitter::emit(const std::string& event, std::string_view payload_json) {
  // Listeners are copied under the lock and called after it is released, so a callback may itself
  // call listen() or emit() without deadlocking on listeners_m_.
  std::vector<std::function<void(const std::string&)>> native;
  {
    std::lock_guard g(listeners_m_);
    auto [b, e] = listeners_.equal_range(event);
    for (auto it = b; it != e; ++it) native.push_back(it->second);
  }
  if (!native.empty()) {
    const std::string payload(payload_json);
    for (auto& cb : native) cb(payload);
  }
  bool schedule = false;
  {
    std::lock_guard g(queue_m_);
    // The event name's JSON text is cached, so a run of one event is encoded once; the empty check
    // covers the first call, where an empty event name would equal the unset last_event_.
    if (event != last_event_ || last_event_json_.empty()) {
      last_event_json_ = nlohmann::json(event).dump();
      last_event_ = event;
    }
    // Example: a script already holding 1048000 bytes plus a 1000-byte payload passes 1048576, so
    // the event opens a new script, reusing a kept string when there is one.
    if (scripts_.empty() || scripts_.back().size() + payload_json.size() > script_split) {
      scripts_.emplace_back();
      if (!free_.empty()) {
        scripts_.back().swap(free_.back());
        free_.pop_back();
      }
    }
    std::string& script = scripts_.back();
    script += script.empty() ? opening_ : ",";
    script += '[';
    script += last_event_json_;
    script += ',';
    script += payload_json;
    script += ']';
    // Only the emit that turns delivery_scheduled_ from false to true posts deliver(); later emits
    // join the queue it will take.
    schedule = !std::exchange(delivery_scheduled_, true);
  }
  // The emitter lives as long as the backend, which outlives the loop.
  if (schedule) on_main_thread([this] { deliver(); });
}

void EventEmitter::deliver() {
  std::vector<std::string> scripts;
  {
    std::lock_guard g(queue_m_);
    scripts.swap(scripts_);
    delivery_scheduled_ = false;
  }
  if (scripts.empty()) return;
  const auto pages = windows_.app_pages();
  for (std::string& script : scripts) {
    script += "]);";
    for (Window* w : pages) {
      if (!origin_.holds(webkit_web_view_get_uri(w->view()))) continue;
      webkit_web_view_evaluate_javascript(w->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
    script.clear();
  }
  bool large = false;
  {
    std::lock_guard g(queue_m_);
    for (std::string& script : scripts)
      if (free_.size() < kept_scripts) free_.push_back(std::move(script));
    for (const std::string& script : free_) large = large || script.capacity() > kept_quietly;
  }
  ++deliveries_;
  if (large && !std::exchange(release_scheduled_, true)) {
    deliveries_seen_ = deliveries_;
    g_timeout_add_seconds(
        quiet_seconds,
        [](gpointer self) -> gboolean {
          return static_cast<EventEmitter*>(self)->release_when_quiet() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
  }
}

bool EventEmitter::release_when_quiet() {
  // A changed count means deliveries came since the last tick, so the timer keeps running; an
  // unchanged one frees the kept strings when released goes out of scope.
  if (deliveries_ != std::exchange(deliveries_seen_, deliveries_)) return true;
  std::vector<std::string> released;
  {
    std::lock_guard g(queue_m_);
    released.swap(free_);
  }
  release_scheduled_ = false;
  return false;
}

}  // namespace tolvo
