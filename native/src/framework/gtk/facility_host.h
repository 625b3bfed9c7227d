// What a facility may use of the framework besides the App handle: the windows, the
// package's identity and the deep links the program was opened with. Everything here
// is for the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/builder.h"
#include "framework/gtk/windows.h"

namespace tolvo {

class FacilityHost {
 public:
  FacilityHost(WindowRegistry& windows, const PackageInfo& package, const std::vector<std::string>& opened_urls,
               std::function<Result<void>(const WindowConfig&)> open_app_window)
      : windows_(windows), package_(package), opened_urls_(opened_urls), open_app_window_(std::move(open_app_window)) {}
  FacilityHost(const FacilityHost&) = delete;
  FacilityHost& operator=(const FacilityHost&) = delete;

  Window* window(const std::string& label) const { return windows_.find(label); }
  const PackageInfo& package() const { return package_; }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  Result<void> open_app_window(const WindowConfig& cfg) const { return open_app_window_(cfg); }

 private:
  WindowRegistry& windows_;
  const PackageInfo& package_;
  const std::vector<std::string>& opened_urls_;
  std::function<Result<void>(const WindowConfig&)> open_app_window_;
};

// The framework's own operations (app, window, webview, path, event): answers on the
// main thread.
void handle_core(FacilityHost& host, const std::string& plugin, FacilityCall call);

}  // namespace tolvo
