// Storage-state files: the cookies of a job site in the browser tool's own format,
// which the agent loads to act as the signed-in user. Choosing the site's cookies out
// of the store, the file's exact text, and writing it so no half file is ever seen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "support/private_files.h"

namespace tolvo {

struct ExportedCookie {
  std::string name;
  std::string value;
  std::string domain;  // as the store gives it
  std::string path;
  double expires = -1;  // seconds since the epoch; -1 for a session cookie
  bool httpOnly = false;
  bool secure = false;
  std::string sameSite;  // "Lax", "Strict" or "None"
};

// A cookie stored for `domain` belongs to one of the site's cookie domains: equal to it
// or a subdomain of it, after leading dots are dropped and ASCII capitals made small.
bool cookie_wanted(std::string_view domain, const std::vector<std::string>& cookie_domains);

// The store's cookie in the file's form.
ExportedCookie export_cookie(const StoreCookie& c);

// The wanted cookies of the store's list, in the store's order.
std::vector<ExportedCookie> filter_cookies(const std::vector<StoreCookie>& all,
                                           const std::vector<std::string>& cookie_domains);

// The shortest decimal that reads back as the same double, ".0" after a whole number.
std::string format_expires(double v);

// The file's text: two-space JSON, `cookies` then an empty `origins`, no final line break.
std::string write_storage_state(const std::vector<ExportedCookie>& cookies);

// Writes the bytes as the whole file at `path` (mode 0600): into a temporary file in
// the same directory, then renamed over the path, so the path always holds either the
// old file or the whole new one.
Result<void> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace tolvo
