/*
 * Builds the application context from build-time macros and fixed values: identity, one main
 * window, the content security policy, grants per window, the deep-link scheme and icons.
 * generate_context checks the development address and the version before filling in the rest, and
 * fails only on those two. content_security_policy turns the font and backend origins into the
 * policy text, adding a wildcard-subdomain form of the backend origin.
 */
#include "config/app_context.h"

#include <cstdint>
#include <regex>

#include "support/url.h"

#ifndef TOLVO_FONT_HOST
#define TOLVO_FONT_HOST "https://fonts.bunny.net"
#endif
#ifndef TOLVO_BACKEND_HOST
#define TOLVO_BACKEND_HOST "https://api.varnel.ru"
#endif
#ifndef TOLVO_VERSION
#define TOLVO_VERSION "0.1.0"
#endif

namespace tolvo {

namespace {

const std::uint8_t kWindowIcon[] = {
#include "config/window_icon.inc"
};

// Accepts MAJOR.MINOR.PATCH without leading zeros in the numbers, optionally followed by a
// dot-separated pre-release after "-" and build metadata after "+". The regex is compiled once, on
// the first call.
bool is_semver(const std::string& v) {
  static const std::regex re(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$)");
  return std::regex_match(v, re);
}

}  // namespace

std::string content_security_policy(const std::string& font_host, const std::string& backend_host) {
  std::string sub = backend_host;
  auto scheme_end = sub.find("://");
  sub.insert(scheme_end == std::string::npos ? 0 : scheme_end + 3, "*.");
  const std::pair<const char*, std::vector<std::string>> directives[] = {
      {"default-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'", font_host}},
      {"font-src", {"'self'", font_host, "data:"}},
      {"img-src", {"'self'", "data:", "https:"}},
      {"connect-src", {"'self'", "http://localhost:*", font_host, backend_host, sub}},
  };
  // Directives are joined by "; ", each source follows after one space, and the array's order is
  // the text's order, e.g. "default-src 'self'; style-src 'self' 'unsafe-inline' <font host>;
  // ...".
  std::string out;
  for (auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (auto& s : sources) out += " " + s;
  }
  return out;
}

void use_development_server(Context& c, std::string dev_url) {
  c.dev_build = true;
  c.dev_url = std::move(dev_url);
  c.package.identifier = kDevIdentifier;
}

Result<Context> generate_context() {
  Context c;
  c.package = {"Tolvo", TOLVO_VERSION, kIdentifier, "varnel-desktop", "Varnel", "Tolvo · macOS desktop client"};
  c.dev_url = "http://localhost:1420/";
  // A development build reuses the default address, switching to the development identifier before
  // the address is checked.
  if (TOLVO_DEV_BUILD) use_development_server(c, c.dev_url);
  // The parsed address is only checked, not kept; a malformed build-time address fails the whole
  // context.
  if (auto dev = parse_url(c.dev_url); !dev.ok()) return fail("invalid development address: " + dev.error());
  if (!is_semver(c.package.version)) return fail("invalid version: " + c.package.version);

  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Tolvo";
  main.width = 1280;
  main.height = 820;
  main.min_width = 900;
  main.min_height = 600;
  main.hidden_title = true;
  main.overlay_title_bar = true;
  main.buttons_x = 16;
  main.buttons_y = 16;
  c.windows.push_back(main);

  c.csp = content_security_policy(TOLVO_FONT_HOST, TOLVO_BACKEND_HOST);
  c.capabilities = {
      {"signin", {"auth-*"}, {"core:default"}},
      {"main",
       {"main"},
       {"core:default", "deep-link:allow-get-current", "dialog:allow-open", "dialog:allow-save",
        // The dialog facility's own page script shows alert and confirm natively.
        "dialog:allow-message", "dialog:allow-confirm", "fs:allow-read-text-file", "fs:allow-write-text-file",
        "os:allow-arch", "os:allow-exe-extension", "os:allow-family", "os:allow-locale", "os:allow-os-type",
        "os:allow-platform", "os:allow-version", "shell:allow-open", "core:webview:allow-create-webview-window",
        // The logout's clearing of the job-site sign-ins; it names no file.
        "sessions:allow-clear"}},
  };
  c.deep_link_schemes = {"tolvo"};
  c.window_icon.width = 32;
  c.window_icon.height = 32;
  // The icon bytes are copied in, so the context owns its own RGBA buffer for the 32x32 image.
  c.window_icon.rgba.assign(std::begin(kWindowIcon), std::end(kWindowIcon));
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns"};
  // Stores a pointer to the embedded file list, not a copy, so that list must outlive the context.
  c.files = &embedded_files();
  return c;
}

}  // namespace tolvo
