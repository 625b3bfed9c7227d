// The native half of the page bridge. Every call from a page is checked first (a
// command call, from the app's own origin, with this run's key, from a window with a
// grant), then routed: facility operations ("plugin:NAME|op") to their facility after
// their permission, application commands to the command handler. A refused call is
// answered with the reason and reaches nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/builder.h"
#include "framework/gtk/facility_host.h"
#include "framework/gtk/windows.h"

namespace tolvo {

// A new random call key for a run (16 bytes from /dev/urandom, as hex).
std::string random_key();

class PageBridge {
 public:
  using Answer = std::function<void(bool ok, std::string body)>;  // from any thread

  PageBridge(const Context& ctx, const PageOrigin& origin, std::string key, std::vector<Facility>& facilities,
             CommandHandler commands, FacilityHost& host, std::function<App()> app)
      : ctx_(ctx),
        origin_(origin),
        key_(std::move(key)),
        facilities_(facilities),
        commands_(std::move(commands)),
        host_(host),
        app_(std::move(app)) {}
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Main thread: a message from the window's page, with the reply it is owed.
  void receive(const Window& from, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  struct Call {
    std::string command;
    std::optional<json> payload;  // none when the page sent bytes
    std::string window_label;
  };
  Result<Call> check(const Window& from, std::string_view message) const;
  void route(Call call, Answer answer);
  void route_facility(Call call, Answer answer);
  bool permitted(const std::string& label, const std::string& permission) const;
  bool has_any_grant(const std::string& label) const;

  const Context& ctx_;
  const PageOrigin& origin_;
  const std::string key_;
  std::vector<Facility>& facilities_;
  CommandHandler commands_;
  FacilityHost& host_;
  std::function<App()> app_;
};

}  // namespace tolvo
