// Events from native code to the pages and to native listeners. emit() may be called
// from any thread: native listeners hear it at once, and the pages get every event
// queued since the last delivery in one evaluation per bridged view, in emission order.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvo {

class WindowRegistry;
struct PageOrigin;

class EventEmitter {
 public:
  EventEmitter(std::string key, const PageOrigin& origin, WindowRegistry& windows);
  EventEmitter(const EventEmitter&) = delete;
  EventEmitter& operator=(const EventEmitter&) = delete;

  void listen(const std::string& event, std::function<void(const std::string& payload)> cb);
  // The payload is copied into the next delivery before this returns.
  void emit(const std::string& event, std::string_view payload_json);

 private:
  void deliver();             // main thread
  bool release_when_quiet();  // main thread; false once released

  const std::string opening_;  // the delivery script up to its first event
  const PageOrigin& origin_;
  WindowRegistry& windows_;
  std::mutex listeners_m_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::mutex queue_m_;
  // The next delivery's script so far. It and the one delivered last are filled again
  // and again, so long events are written into memory already in use, not into fresh
  // pages each time; once no delivery has come for a while, both are let go.
  std::string pending_, spare_;
  std::string last_event_, last_event_json_;
  bool delivery_scheduled_ = false;
  unsigned long deliveries_ = 0, deliveries_seen_ = 0;  // main thread
  bool release_scheduled_ = false;                      // main thread
};

}  // namespace tolvo
