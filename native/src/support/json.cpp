#include "support/json.h"

#include <utility>
#include <vector>

namespace tolvo {

namespace {

// Builds the value from the library's event parser (which keeps its own state on the
// heap), so the depth check happens before a container is opened.
template <class J>
class DomBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  explicit DomBuilder(J& root) : root_(root) {}

  bool null() { return put(J(nullptr)) != nullptr; }
  bool boolean(bool v) { return put(J(v)) != nullptr; }
  bool number_integer(number_integer_t v) { return put(J(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) { return put(J(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) { return put(J(v)) != nullptr; }
  bool string(string_t& v) { return put(J(std::move(v))) != nullptr; }
  bool binary(binary_t& v) { return put(J::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) { return open(J::object()); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const typename J::exception& ex) {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto end = what.find("] "); !what.empty() && what.front() == '[' && end != what.npos)
      what.remove_prefix(end + 2);
    error_ = to_valid_utf8(what);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Pointers on open_ stay valid: only the innermost open container ever grows.
  J* put(J v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    J& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    J& slot = top[key_];  // a repeated key overwrites: the last one wins
    slot = std::move(v);
    return &slot;
  }

  bool open(J container) {
    if (open_.size() >= json_depth_limit) {
      error_ = "JSON nested deeper than " + std::to_string(json_depth_limit) + " levels";
      return false;
    }
    open_.push_back(put(std::move(container)));
    return true;
  }

  J& root_;
  std::vector<J*> open_;
  string_t key_;
  std::string error_;
};

template <class J>
Result<J> parse_as(std::string_view text) {
  // A raw NUL is never valid JSON, but the library's lexer would take it as the end.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return fail("syntax error at byte " + std::to_string(nul + 1) + ": NUL byte in JSON text");
  J root;
  DomBuilder<J> builder(root);
  if (!J::sax_parse(text, &builder)) {
    if (builder.error().empty()) return fail("JSON parse error");
    return fail(builder.error());
  }
  return root;
}

}  // namespace

Result<json> parse_json(std::string_view text) { return parse_as<json>(text); }
Result<ordered_json> parse_ordered_json(std::string_view text) { return parse_as<ordered_json>(text); }

std::string write_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string write_compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string write_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }
std::string write_pretty(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // no overlong forms
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char b = s[i + k];
      ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace tolvo
