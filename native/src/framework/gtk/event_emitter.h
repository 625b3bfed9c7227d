// Events from native code to the pages and to native listeners. emit() may be called
// from any thread: native listeners hear it at once, and the pages get every event
// queued since the last delivery, in emission order, in one evaluation per bridged view
// and MiB of events.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
  // The next delivery's scripts, in order, the last one being filled. Delivered ones are
  // filled again, so long events are written into memory already in use, not into
  // fresh pages each time; once no delivery has come for a while, they are let go.
  std::vector<std::string> scripts_, free_;
  std::string last_event_, last_event_json_;
  bool delivery_scheduled_ = false;
  unsigned long deliveries_ = 0, deliveries_seen_ = 0;  // main thread
  bool release_scheduled_ = false;                      // main thread
};

}  // namespace tolvo
