/*
 * Turns the store's cookies into storage-state text. cookie_wanted picks those of the site's
 * domains, export_cookie maps each field, and write_storage_state builds the JSON by hand so its
 * layout and number forms stay fixed. write_whole_file then puts the text on disk through a
 * temporary file, fsync and rename.
 */
#include "signin/storage_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/ascii.h"
#include "support/json.h"

namespace tolvo {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Any value other than strict or none, including a missing one, becomes Lax. The test ignores
// case, so "STRICT" gives "Strict".
std::string same_site_text(const StoreCookie& c) {
  std::string p = c.same_site ? ascii_lower(*c.same_site) : std::string();
  if (p == "strict") return "Strict";
  // WebKit reads a cookie sent without SameSite back as None. The agent's browser
  // refuses None without Secure, and treats an unmarked cookie as Lax, so such a
  // cookie is written as Lax; a Secure one keeps None, as the sign-in window used it.
  if (p == "none") return c.secure ? "None" : "Lax";
  return "Lax";
}

void append_string(std::string& out, std::string_view raw) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = to_valid_utf8(raw);
  out += '"';
  for (unsigned char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          out += "\\u00";
          out += hex[ch >> 4];
          out += hex[ch & 15];
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out += '"';
}

std::string os_error(int err) { return std::strerror(err); }

}  // namespace

bool cookie_wanted(std::string_view domain, const std::vector<std::string>& cookie_domains) {
  size_t start = domain.find_first_not_of('.');
  std::string d = ascii_lower(start == std::string_view::npos ? std::string_view() : domain.substr(start));
  for (const auto& w : cookie_domains)
    if (d == w || (d.size() > w.size() && ends_with(d, w) && d[d.size() - w.size() - 1] == '.')) return true;
  return false;
}

ExportedCookie export_cookie(const StoreCookie& c) {
  ExportedCookie e;
  e.name = c.name;
  e.value = c.value;
  e.domain = c.domain;
  e.path = c.path;
  // A missing or non-finite expiry marks a session cookie with -1.
  e.expires = c.expires && std::isfinite(*c.expires) ? *c.expires : -1;
  e.httpOnly = c.http_only;
  e.secure = c.secure;
  e.sameSite = same_site_text(c);
  return e;
}

std::vector<ExportedCookie> filter_cookies(const std::vector<StoreCookie>& all,
                                           const std::vector<std::string>& cookie_domains) {
  std::vector<ExportedCookie> out;
  for (const auto& c : all)
    if (cookie_wanted(c.domain, cookie_domains)) out.push_back(export_cookie(c));
  return out;
}

std::string format_expires(double v) {
  // Infinity and NaN are written as the session expiry.
  if (!std::isfinite(v)) return "-1.0";
  char buf[400];
  double a = std::fabs(v);
  // Plain digits where they stay short, as a JSON reader of the agent prefers.
  auto fmt = (a == 0 || (a >= 1e-5 && a < 1e16)) ? std::chars_format::fixed : std::chars_format::scientific;
  auto r = std::to_chars(buf, buf + sizeof buf, v, fmt);
  std::string s(buf, r.ptr);
  // A whole number gets ".0", so it reads back as a floating value.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string write_storage_state(const std::vector<ExportedCookie>& cookies) {
  std::string out = "{\n  \"cookies\": ";
  if (cookies.empty()) {
    out += "[]";
  } else {
    out += '[';
    bool first = true;
    for (const auto& c : cookies) {
      out += first ? "\n    {" : ",\n    {";
      first = false;
      // n counts this cookie's members, so the first one opens without a comma. The lambda is made
      // anew for each cookie, so n starts at zero each time.
      auto member = [&, n = 0](const char* name, const std::string& value_text) mutable {
        out += n++ == 0 ? "\n      " : ",\n      ";
        append_string(out, name);
        out += ": ";
        out += value_text;
      };
      auto str = [](const std::string& s) {
        std::string t;
        append_string(t, s);
        return t;
      };
      member("name", str(c.name));
      member("value", str(c.value));
      member("domain", str(c.domain));
      member("path", str(c.path));
      member("expires", format_expires(c.expires));
      member("httpOnly", c.httpOnly ? "true" : "false");
      member("secure", c.secure ? "true" : "false");
      member("sameSite", str(c.sameSite));
      out += "\n    }";
    }
    out += "\n  ]";
  }
  // origins is always empty, and no line break follows the closing brace.
  out += ",\n  \"origins\": []\n}";
  return out;
}

Result<void> write_whole_file(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp-XXXXXX";
  // mkstemp replaces the X's in tmp's own buffer with a unique name. The temporary sits beside the
  // target, so the rename stays within one directory.
  int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return fail(os_error(errno));
  // Every later failure closes and removes the temporary, so no stray file is left behind.
  auto give_up = [&](std::string text) -> Result<void> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(std::move(text));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried, and a short write continues from done.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up(os_error(errno));
    if (n == 0) return give_up("failed to write whole buffer");
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so the name never points at bytes not yet on disk.
  if (::fsync(fd) != 0) return give_up(os_error(errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(os_error(err));
  }
  // On failure the temporary is removed, and whatever file was at path stays as it was.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(os_error(err));
  }
  return {};
}

}  // namespace tolvo
