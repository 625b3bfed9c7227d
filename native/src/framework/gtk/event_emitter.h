// Events from native code to the pages and to native listeners. emit() may be called
// from any thread: native listeners hear it at once, and the pages get every event
// queued since the last delivery in one evaluation per bridged view, in emission order.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tolvo {

class WindowRegistry;
struct PageOrigin;

class EventEmitter {
 public:
  EventEmitter(std::string key, const PageOrigin& origin, WindowRegistry& windows)
      : key_(std::move(key)), origin_(origin), windows_(windows) {}
  EventEmitter(const EventEmitter&) = delete;
  EventEmitter& operator=(const EventEmitter&) = delete;

  void listen(const std::string& event, std::function<void(const std::string& payload)> cb);
  void emit(const std::string& event, std::string payload_json);

 private:
  void deliver();  // main thread

  const std::string key_;
  const PageOrigin& origin_;
  WindowRegistry& windows_;
  std::mutex listeners_m_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::mutex queue_m_;
  std::vector<std::pair<std::string, std::string>> queue_;
  bool delivery_scheduled_ = false;
};

}  // namespace tolvo
