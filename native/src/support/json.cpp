#include "support/json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

// One pass over JSON text that writes it as write_compact would: blanks dropped, object
// members in ascending byte order of their keys, a repeated key keeping its last value.
// Anything it is not sure of stops it; the full reader decides those texts.
class CompactScanner {
 public:
  CompactScanner(std::string_view s, std::size_t depth_limit, std::string& reorder)
      : s_(s), depth_limit_(depth_limit), reorder_(reorder) {}

  bool run(std::string& out) {
    skip_blanks();
    if (!value(out, 0)) return false;
    skip_blanks();
    return i_ == s_.size();
  }

 private:
  struct Member {
    std::string key;         // decoded, for ordering
    std::size_t begin, end;  // the member's text in out
  };

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool value(std::string& out, std::size_t depth) {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': return string(out, nullptr);
      case 't': return word(out, "true");
      case 'f': return word(out, "false");
      case 'n': return word(out, "null");
      default: return integer(out);
    }
  }

  bool word(std::string& out, std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    out += w;
    i_ += w.size();
    return true;
  }

  // Up to 18 digits: the writer gives back the same digits. "-0", fractions and
  // exponents are left to the reader.
  bool integer(std::string& out) {
    std::size_t b = i_;
    if (at('-')) ++i_;
    std::size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    std::size_t n = i_ - digits;
    if (n == 0 || n > 18 || (s_[digits] == '0' && (n > 1 || digits > b))) return false;
    if (at('.') || at('e') || at('E')) return false;
    out.append(s_, b, i_ - b);
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper-case digits are not what the writer writes
  }

  // Past the bytes a string takes as they are: eight at a time while none of them is a
  // quote, a backslash or a control character.
  void skip_plain_bytes() {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    while (i_ + 8 <= s_.size()) {
      std::uint64_t w;
      std::memcpy(&w, s_.data() + i_, 8);
      bool below_space = ((w - ones * 0x20) & ~w & highs) != 0;
      if (below_space || has_zero(w ^ (ones * '"')) || has_zero(w ^ (ones * '\\'))) break;
      i_ += 8;
    }
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20) ++i_;
  }

  // A string whose escapes are the writer's own; its decoded text into key if asked.
  bool string(std::string& out, std::string* key) {
    std::size_t b = i_++;
    for (;;) {
      std::size_t run = i_;
      skip_plain_bytes();
      if (key) key->append(s_, run, i_ - run);
      if (i_ >= s_.size() || static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      if (s_[i_] == '"') break;
      if (i_ + 1 >= s_.size()) return false;
      char e = s_[i_ + 1], decoded = 0;
      switch (e) {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': {
          // Only a control character without a short form is written as \u00xx.
          if (i_ + 6 > s_.size() || s_[i_ + 2] != '0' || s_[i_ + 3] != '0') return false;
          int hi = hex(s_[i_ + 4]), lo = hex(s_[i_ + 5]);
          if (hi < 0 || lo < 0) return false;
          int c = hi * 16 + lo;
          if (c >= 0x20 || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') return false;
          decoded = static_cast<char>(c);
          i_ += 4;
          break;
        }
        default: return false;
      }
      if (key) *key += decoded;
      i_ += 2;
    }
    ++i_;
    out.append(s_, b, i_ - b);
    return true;
  }

  // A container's items between open and close, separated by commas; item reads one.
  template <class Item>
  bool items(std::string& out, std::size_t depth, char open, char close, Item item) {
    if (depth >= depth_limit_) return false;
    ++i_;
    out += open;
    skip_blanks();
    if (!at(close)) {
      for (;;) {
        skip_blanks();
        if (!item()) return false;
        skip_blanks();
        if (at(close)) break;
        if (!at(',')) return false;
        ++i_;
        out += ',';
      }
    }
    ++i_;
    out += close;
    return true;
  }

  bool array(std::string& out, std::size_t depth) {
    return items(out, depth, '[', ']', [&] { return value(out, depth); });
  }

  bool object(std::string& out, std::size_t depth) {
    std::size_t start = out.size();
    std::vector<Member> members;
    bool ordered = true;
    auto member = [&] {
      if (!at('"')) return false;
      Member m{{}, out.size(), 0};
      if (!string(out, &m.key)) return false;
      skip_blanks();
      if (!at(':')) return false;
      ++i_;
      out += ':';
      skip_blanks();
      if (!value(out, depth)) return false;
      m.end = out.size();
      if (!members.empty() && !(members.back().key < m.key)) ordered = false;
      members.push_back(std::move(m));
      return true;
    };
    if (!items(out, depth, '{', '}', member)) return false;
    if (ordered) return true;
    // Sorted by key, the last of each repeated key kept: as the value's map holds them.
    std::vector<std::size_t> order(members.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
    // An inner object is put in order before its outer one, so one scratch serves all.
    reorder_.assign(1, '{');
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && members[order[k]].key == members[order[k + 1]].key) continue;
      const Member& m = members[order[k]];
      if (reorder_.size() > 1) reorder_ += ',';
      reorder_.append(out, m.begin, m.end - m.begin);
    }
    reorder_ += '}';
    out.replace(start, std::string::npos, reorder_);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  const std::size_t depth_limit_;
  std::string& reorder_;
};

}  // namespace

bool compact_sorted_text(std::string_view text, CompactText& out, std::size_t depth_limit) {
  out.text.clear();
  if (!is_valid_utf8(text)) return false;
  out.text.reserve(text.size());
  CompactScanner scanner(text, depth_limit, out.reorder);
  return scanner.run(out.text);
}

std::optional<std::string> compact_sorted_text(std::string_view text, std::size_t depth_limit) {
  CompactText out;
  if (!compact_sorted_text(text, out, depth_limit)) return std::nullopt;
  return std::move(out.text);
}

std::string write_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string write_compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string write_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }
std::string write_pretty(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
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
