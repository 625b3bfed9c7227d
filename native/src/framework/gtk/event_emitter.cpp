#include "framework/gtk/event_emitter.h"

#include <nlohmann/json.hpp>

#include "framework/gtk/main_thread.h"
#include "framework/gtk/windows.h"

namespace tolvo {

void EventEmitter::listen(const std::string& event, std::function<void(const std::string&)> cb) {
  std::lock_guard g(listeners_m_);
  listeners_.emplace(event, std::move(cb));
}

void EventEmitter::emit(const std::string& event, std::string payload_json) {
  std::vector<std::function<void(const std::string&)>> native;
  {
    std::lock_guard g(listeners_m_);
    auto [b, e] = listeners_.equal_range(event);
    for (auto it = b; it != e; ++it) native.push_back(it->second);
  }
  for (auto& cb : native) cb(payload_json);
  bool schedule = false;
  {
    std::lock_guard g(queue_m_);
    queue_.emplace_back(event, std::move(payload_json));
    schedule = !std::exchange(delivery_scheduled_, true);
  }
  // The emitter lives as long as the backend, which outlives the loop.
  if (schedule) on_main_thread([this] { deliver(); });
}

void EventEmitter::deliver() {
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard g(queue_m_);
    batch.swap(queue_);
    delivery_scheduled_ = false;
  }
  if (batch.empty()) return;
  std::string script = "(window.__tolvo_events_" + key_ + "||(()=>{}))([";
  std::size_t size = script.size() + 4;
  for (auto& [event, payload] : batch) size += event.size() * 2 + payload.size() + 8;
  script.reserve(size);
  bool first = true;
  for (auto& [event, payload] : batch) {
    if (!first) script += ',';
    first = false;
    script += '[';
    script += nlohmann::json(event).dump();
    script += ',';
    script += payload;
    script += ']';
  }
  script += "]);";
  for (Window* w : windows_.app_pages()) {
    if (!origin_.holds(webkit_web_view_get_uri(w->view()))) continue;
    webkit_web_view_evaluate_javascript(w->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

}  // namespace tolvo
