// The application context: the build-time data the framework runs the program from
// (identity, windows, content security policy, grants, deep-link schemes, icon,
// embedded page files). The configuration module fills it; the framework reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/assets.h"

namespace tolvo {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-DNS; names the data and log directories
  std::string package_name;
  std::string authors;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string page;  // path inside the embedded files, "index.html"
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool hidden_title = false;
  bool overlay_title_bar = false;  // page fills the window, buttons drawn over it
  int buttons_x = 0, buttons_y = 0;
};

// A grant: windows whose label matches one of the patterns ("main", "auth-*") may use
// these permissions ("core:default", "dialog:allow-open", ...).
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct Icon {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Context {
  PackageInfo package;
  std::string dev_url;
  bool dev_build = false;  // the app's pages come from dev_url instead of the embedded files
  std::vector<WindowConfig> windows;
  std::string csp;
  std::vector<Capability> capabilities;
  std::vector<std::string> deep_link_schemes;
  Icon window_icon;
  std::vector<std::string> bundle_icons;
  const std::vector<EmbeddedFile>* files = nullptr;
};

// Does a window label match a grant's pattern? "*" matches any run of characters.
bool label_matches(const std::string& pattern, const std::string& label);

}  // namespace tolvo
