/*
 * Parses text into a Url with the WHATWG URL state machine and serializes its parts back.
 * UrlParser trims and cleans the input, then run() walks it byte by byte through one State per
 * component, filling scheme, userinfo, host, port, path segments, query and fragment of url_. A
 * base Url supplies what a relative input leaves out. Hosts go through parse_host, which picks
 * IPv6, opaque, IPv4 or domain handling, and each component is percent-encoded with its own
 * EncodeSet as it is read, so the Url accessors and parse_query_pairs read parts already encoded.
 */
#include "support/url.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "support/url_idna.h"

namespace tolvo {
namespace {

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only meaningful after is_hex: setting bit 0x20 lowercases A-F, so 'B' gives 11.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
// ASCII only; bytes above 0x7F pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool scheme_char(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

// The WHATWG UTF-8 decoder: each maximal invalid subpart becomes one U+FFFD.
// Returns whether the input was valid.
template <class Emit>
bool decode_utf8(std::string_view in, Emit emit) {
  bool valid = true;
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      emit(static_cast<char32_t>(b));
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    // lo and hi bound only the first continuation byte; the narrower ranges below reject overlong
    // forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // Bytes 0x80-0xC1 and 0xF5-0xFF cannot start a sequence: one U+FFFD each.
      emit(U'\uFFFD');
      valid = false;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool bad = false;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char t = j < in.size() ? static_cast<unsigned char>(in[j]) : 0;
      // A missing or out-of-range continuation ends the sequence without consuming that byte, so i
      // = j resumes on it: E2 82 41 gives U+FFFD, then 'A'.
      if (j >= in.size() || t < lo || t > hi) {
        bad = true;
        break;
      }
      // After the first continuation byte, every later one may be anything in 0x80-0xBF.
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (t & 0x3F);
    }
    emit(bad ? U'\uFFFD' : cp);
    valid = valid && !bad;
    i = j;
  }
  return valid;
}

// Encodes one code point in one to four bytes; U+00E9 takes the two-byte branch and gives C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool valid_utf8(std::string_view in) {
  return decode_utf8(in, [](char32_t) {});
}

// Each invalid subpart becomes U+FFFD, so the output is always valid UTF-8 and may be longer than
// the input (one byte becomes three).
std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  decode_utf8(in, [&](char32_t cp) { append_utf8(out, cp); });
  return out;
}

// Percent-encode sets, as bit tables over ASCII; every byte above 0x7E is encoded.
using EncodeSet = std::array<bool, 128>;

// Starts from base, or from the C0 controls and DEL when there is none, then marks each byte of
// extra; the chain below makes each set a superset of the one it is built on, so kUserinfoSet
// holds all of kPathSet and kQuerySet.
constexpr EncodeSet make_set(std::string_view extra, const EncodeSet* base = nullptr) {
  EncodeSet s{};
  for (int c = 0; c < 128; ++c) s[c] = base ? (*base)[c] : (c < 0x20 || c == 0x7F);
  for (char c : extra) s[static_cast<unsigned char>(c)] = true;
  return s;
}

constexpr EncodeSet kC0Set = make_set("");
constexpr EncodeSet kFragmentSet = make_set(" \"<>`");
constexpr EncodeSet kQuerySet = make_set(" \"#<>");
constexpr EncodeSet kSpecialQuerySet = make_set("'", &kQuerySet);
constexpr EncodeSet kPathSet = make_set("?^`{}", &kQuerySet);
constexpr EncodeSet kUserinfoSet = make_set("/:;=@[\\]^|", &kPathSet);

// Bytes 0x80 and up are always encoded, whatever the set; hex digits are uppercase, so a space
// under kQuerySet becomes %20.
void percent_encode(std::string& out, char c, const EncodeSet& set) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x80 && !set[b]) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

// A '%' not followed by two hex digits is copied as it stands, so "%zz" stays; the decoded bytes
// are not checked as UTF-8 here.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Only these schemes have a default; kPort drops a port equal to it.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Domains also refuse the other C0 controls, '%' and DEL, so a '%' left after decoding makes the
// host invalid.
bool forbidden_domain_char(unsigned char c) { return forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F; }

// Two bytes: a letter then ':' or '|'; the normalized form below needs ':'.
bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool normalized_windows_drive_letter(std::string_view s) { return windows_drive_letter(s) && s[1] == ':'; }
// A drive letter counts at the start only when the input ends there or a separator, '?' or '#'
// follows; "C:x" does not count.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
bool single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
// Dot segments may be written with %2e in either case, so ".%2E" counts as a double dot.
bool double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// IPv4: up to four parts, each decimal, octal (leading 0) or hexadecimal (0x).
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// None for an empty part or a digit outside the radix. "0x" alone gives 0, "010" is octal 8, and a
// lone "0" is decimal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c))
      d = hex_value(c);
    else if (radix == 10 && is_digit(c))
      d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + d, kTooBig);  // any excess fails later
  }
  return value;
}

// Every dot starts a new part, empty ones included: "a..b." gives a, empty, b, empty.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Only the last label can make a domain an IPv4 address: all digits, or "0x" and hex digits
// (octal is all digits too). Asked of every host, so it allocates nothing.
bool ends_in_number(std::string_view domain) {
  // One trailing dot is ignored, so "1.2.3.4." still ends in a number; "." alone does not.
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  const std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  // An empty tail after "0x" still counts, since all_of holds on an empty range: "a.0x" goes on to
  // parse_ipv4.
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), is_hex);
  return false;
}

Result<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  // A single trailing dot is dropped; an empty part anywhere else fails in parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (std::string_view p : parts) {
    auto n = parse_ipv4_number(p);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  // Every part but the last must fit one byte; the last fills all bytes left, so "127.1" gives 127
  // shifted 24 bits plus 1, written 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  // With n parts the last must be below 2^(8*(5-n)): below 2^32 for one part, below 2^8 for four.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return fail("invalid IPv4 address");
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

// Fills eight 16-bit pieces; compress records the piece index where "::" stood, and a dotted IPv4
// tail fills the last two pieces. The result is bracketed.
Result<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  const Error bad{"invalid IPv6 address"};
  // A leading ':' must be "::"; it counts as one piece, so for "::1" both piece and compress start
  // at 1.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return bad;
    if (at(p) == ':') {
      // A second "::" fails: only one run may be elided.
      if (compress != -1) return bad;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits per piece; a fifth is neither '.', ':' nor the end, so it fails
    // below.
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    // A dot means the digits just read begin an IPv4 tail: p steps back over them and they are
    // reread as decimal. With piece above 6 there is no room for the two pieces it needs.
    if (at(p) == '.') {
      if (length == 0) return bad;
      p -= length;
      if (piece > 6) return bad;
      int seen = 0;
      while (at(p) != -1) {
        int part = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return bad;
        }
        if (!is_digit(at(p))) return bad;
        while (is_digit(at(p))) {
          int d = at(p) - '0';
          // No leading zeros in a decimal part: "01" fails, a lone "0" is allowed.
          if (part == -1)
            part = d;
          else if (part == 0)
            return bad;
          else
            part = part * 10 + d;
          if (part > 255) return bad;
          ++p;
        }
        // Each octet shifts into the current piece; after the second and fourth octets the piece
        // is full and the index moves on.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return bad;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return bad;
    } else if (at(p) != -1) {
      return bad;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, leaving zeros where it stood: for "1::2" piece
    // is 3 and compress 2, so address[2] swaps into address[7].
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad;
  }
  // Serialize, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly longer runs only, starting from 1: a lone zero piece is written as 0, and of equal
    // runs the first is kept.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    // This ':' plus the one written after the previous piece make "::"; at index 0 both are
    // written here. The index then skips the run, so [1,0,0,0,0,0,0,2] gives "1::2".
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::uint16_t v = address[i];
    bool started = false;
    // Hex without leading zeros but at least one digit: 0x00ab is written ab.
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (v >> shift) & 0xF;
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Opaque hosts of non-special schemes keep their bytes: forbidden ones fail, and C0 controls, DEL
// and non-ASCII bytes are percent-encoded.
Result<std::string> parse_opaque_host(std::string_view in) {
  for (char c : in)
    if (forbidden_host_char(static_cast<unsigned char>(c))) return fail("invalid host");
  std::string out;
  for (char c : in) percent_encode(out, c, kC0Set);
  return out;
}

// opaque is true for non-special schemes. Otherwise the host is percent-decoded, lowercased when
// all ASCII or passed through idna::domain_to_ascii when not, then checked again, since decoding
// can bring in forbidden bytes: "%2F" becomes '/'.
Result<std::string> parse_host(std::string_view in, bool opaque) {
  if (!in.empty() && in[0] == '[') {
    if (in.back() != ']' || in.size() < 2) return fail("invalid IPv6 address");
    return parse_ipv6(in.substr(1, in.size() - 2));
  }
  if (opaque) return parse_opaque_host(in);
  std::string bytes = in.find('%') == std::string_view::npos ? std::string(in) : percent_decode(in);
  std::string result;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    result = std::move(bytes);
    for (char& c : result) c = lower(c);
  } else {
    std::u32string domain;
    // Invalid UTF-8 bytes become U+FFFD before the mapping.
    decode_utf8(bytes, [&](char32_t cp) { domain += cp; });
    auto mapped = idna::domain_to_ascii(domain);
    if (!mapped) return fail("invalid domain");
    result = std::move(*mapped);
  }
  if (result.empty()) return fail("invalid domain");
  for (char c : result)
    if (forbidden_domain_char(static_cast<unsigned char>(c))) return fail("invalid host");
  if (ends_in_number(result)) return parse_ipv4(result);
  return result;
}

}  // namespace

// One parse of one input: holds the cleaned text, the base and the Url under construction, which
// run() moves into its result at the end.
class UrlParser {
 public:
  UrlParser(std::string_view input, const Url* base) : base_(base) {
    // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
    std::size_t b = 0, e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    input = input.substr(b, e - b);
    // Most inputs are plain ASCII without tabs or newlines: one copy, no byte-by-byte pass.
    std::size_t plain = 0;
    while (plain < input.size()) {
      const unsigned char c = static_cast<unsigned char>(input[plain]);
      if (c >= 0x80 || c == '\t' || c == '\n' || c == '\r') break;
      ++plain;
    }
    // Nothing needs removing or checking: input_ views the caller's text, which parse_url keeps
    // alive for the whole run.
    if (plain == input.size()) {
      input_ = input;
      return;
    }
    // The checked prefix is copied as it is; only the rest is scanned for tabs and newlines.
    std::string cleaned(input.substr(0, plain));
    cleaned.reserve(input.size());
    for (char c : input.substr(plain))
      if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    // Non-ASCII input is checked as UTF-8 and invalid sequences replaced by U+FFFD, so later
    // percent-encoding sees valid bytes.
    cleaned_ = valid_utf8(cleaned) ? std::move(cleaned) : to_valid_utf8(cleaned);
    input_ = cleaned_;
  }

  Result<Url> run();

 private:
  // One state per part of the address; states hand over by setting state, often with a step back
  // of p so the next state sees the same byte.
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // -1 marks a position past either end; every state treats it as the end of input.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : -1;
  }
  // Empty when from lies outside the input, such as at the end.
  std::string_view rest(std::ptrdiff_t from) const {
    return from < 0 || static_cast<std::size_t>(from) >= input_.size() ? std::string_view() : input_.substr(from);
  }
  bool special() const { return special_; }
  // special_ and file_ are cached from the new scheme, so each scheme change goes through here to
  // keep them in step.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = special_scheme(url_.scheme_);
    file_ = url_.scheme_ == "file";
  }
  bool base_is_file() const { return base_ && std::string_view(base_->scheme_) == "file"; }
  // A path grows one segment at a time; room for a few saves the first regrowths.
  void add_segment(std::string segment) {
    if (url_.path_.capacity() == 0) url_.path_.reserve(4);
    url_.path_.push_back(std::move(segment));
  }
  // The run of input from p on that `keep` lets through unchanged, appended to `out` at
  // once; p is left on its last byte. Most of an address is such runs.
  template <class Keep>
  void append_run(std::string& out, std::ptrdiff_t& p, Keep keep) const {
    // Callers check the current byte first, so the run is at least one byte and p never moves
    // back.
    std::size_t q = static_cast<std::size_t>(p);
    while (q < input_.size() && keep(static_cast<unsigned char>(input_[q]))) ++q;
    out.append(input_.substr(static_cast<std::size_t>(p), q - static_cast<std::size_t>(p)));
    p = static_cast<std::ptrdiff_t>(q) - 1;
  }
  void shorten_path() {
    // A file path's lone drive letter is never removed: ".." after "C:" leaves "C:".
    if (file_ && url_.path_.size() == 1 && normalized_windows_drive_letter(url_.path_[0])) return;
    if (!url_.path_.empty()) url_.path_.pop_back();
  }
  void copy_base_authority() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  std::string cleaned_;     // the input without tabs and newlines, where it had any
  std::string_view input_;  // the input as parsed: the caller's text or cleaned_
  const Url* base_;
  Url url_;
  bool special_ = false;
  bool file_ = false;
};

// Walks input_ once with p, reading c = at(p) each round; a state that hands its byte to the next
// state steps p back. The round with p equal to size sees c == -1 as the end, and the loop ends
// after it unless a state stepped p back, so each state that must act at the end gets that round.
Result<Url> UrlParser::run() {
  State state = State::kSchemeStart;
  std::string buffer;
  // at_sign_seen and password_token_seen carry userinfo across '@' signs; inside_brackets keeps
  // ':' in an IPv6 literal from starting the port.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input_.size());

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += lower(static_cast<char>(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          // Nothing consumed: the first byte is reread in kNoScheme.
          --p;
        }
        break;

      case State::kScheme:
        if (scheme_char(c)) {
          const std::size_t from = buffer.size();
          append_run(buffer, p, scheme_char);
          // append_run copies the run raw, so only the appended part is lowercased here.
          for (std::size_t i = from; i < buffer.size(); ++i) buffer[i] = lower(buffer[i]);
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (file_) {
            state = State::kFile;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url_.opaque_path_ = true;
            url_.path_.assign(1, std::string());
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          // Not a scheme after all (say "a/b"): restart from the first byte with no scheme; p = -1
          // becomes 0 after the loop's increment.
          p = -1;
        }
        break;

      case State::kNoScheme:
        if (!base_) return fail("missing scheme");
        // Against a base with an opaque path only a fragment-only input such as "#x" resolves; it
        // keeps the base's path and query.
        if (base_->opaque_path_) {
          if (c != '#') return fail("missing scheme");
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (!base_is_file()) {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        set_scheme(base_->scheme_);
        if (c == '/' || (special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_base_authority();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != -1) {
            url_.query_.reset();
            shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // A single slash: the base's authority is kept and the path is read from the root.
          copy_base_authority();
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        // The two slashes after a special scheme are skipped when present; otherwise nothing is
        // consumed, and the next state skips any number of slashes or backslashes, so "http:h"
        // still reaches kAuthority at 'h'.
        if (c == '/' && at(p + 1) == '/')
          ++p;
        else
          --p;
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // Every '@' but the last belongs to the userinfo: the earlier one is put back as %40
          // before the bytes buffered since, and only the first ':' splits user from password.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url_.password_ : url_.username_, b, kUserinfoSet);
          }
          buffer.clear();
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // "u@" with nothing after it has userinfo but no host.
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          const bool sp = special();
          append_run(buffer, p, [sp](unsigned char b) {
            return b != '@' && b != '/' && b != '?' && b != '#' && !(sp && b == '\\');
          });
        }
        break;

      case State::kHost:
        // A ':' outside brackets ends the host and starts the port, so "[::1]:8080" keeps the
        // inner colons in the host.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special());
          if (!host.ok()) return Error{host.error()};
          url_.host_ = std::move(host.value());
          buffer.clear();
          state = State::kPort;
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          if (special() && buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special());
          if (!host.ok()) return Error{host.error()};
          url_.host_ = std::move(host.value());
          buffer.clear();
          state = State::kPathStart;
        } else if (c == '[' || c == ']' || c == ':') {
          // Brackets and inner colons are taken one at a time so inside_brackets follows them.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        } else {
          const bool sp = special();
          append_run(buffer, p, [sp](unsigned char b) {
            return b != ':' && b != '[' && b != ']' && b != '/' && b != '?' && b != '#' && !(sp && b == '\\');
          });
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return fail("invalid port");
            }
            auto def = default_port(url_.scheme_);
            if (def && *def == port)
              url_.port_.reset();
            else
              url_.port_ = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          // Any other byte, a letter say, makes the port invalid.
          return fail("invalid port");
        }
        break;

      case State::kFile:
        set_scheme("file");
        url_.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_is_file()) {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != -1) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(rest(p)))
              shorten_path();
            else
              url_.path_.clear();
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base_is_file()) {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(rest(p)) && !base_->path_.empty() &&
                normalized_windows_drive_letter(base_->path_[0]))
              add_segment(base_->path_[0]);
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (windows_drive_letter(buffer)) {
            state = State::kPath;  // the buffer becomes the first path segment
          } else if (buffer.empty()) {
            url_.host_ = std::string();
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host.ok()) return Error{host.error()};
            // localhost is stored as an empty host.
            url_.host_ = host.value() == "localhost" ? std::string() : std::move(host.value());
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          append_run(buffer, p, [](unsigned char b) { return b != '/' && b != '\\' && b != '?' && b != '#'; });
        }
        break;

      case State::kPathStart:
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != -1) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == -1 || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          // A segment ends at a separator or the end. ".." removes the previous segment and "." is
          // dropped; at the end or before '?' or '#' both leave an empty segment, so "/a/b/.." and
          // "/a/." both give "/a/".
          if (double_dot(buffer)) {
            shorten_path();
            if (!slash) add_segment(std::string());
          } else if (single_dot(buffer) && !slash) {
            add_segment(std::string());
          } else if (!single_dot(buffer)) {
            // A drive letter as the first segment of a file path is normalized: "C|" becomes "C:".
            if (file_ && url_.path_.empty() && windows_drive_letter(buffer)) buffer[1] = ':';
            add_segment(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          }
        } else if (c < 0x80 && !kPathSet[c] && c != '\\') {
          append_run(buffer, p, [](unsigned char b) { return b < 0x80 && !kPathSet[b] && b != '/' && b != '\\'; });
        } else {
          percent_encode(buffer, static_cast<char>(c), kPathSet);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space stays literal unless '?' or '#' follows, where it is written %20; the run
          // below stops at each space for this check.
          int next = at(p + 1);
          url_.path_[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c >= 0 && c < 0x80 && !kC0Set[c]) {
          append_run(url_.path_[0], p,
                     [](unsigned char b) { return b < 0x80 && !kC0Set[b] && b != '?' && b != '#' && b != ' '; });
        } else if (c != -1) {
          percent_encode(url_.path_[0], static_cast<char>(c), kC0Set);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != -1) {
          // Special schemes also encode the apostrophe in the query.
          const EncodeSet& set = special() ? kSpecialQuerySet : kQuerySet;
          if (c < 0x80 && !set[c])
            append_run(*url_.query_, p, [&set](unsigned char b) { return b < 0x80 && !set[b]; });
          else
            percent_encode(*url_.query_, static_cast<char>(c), set);
        }
        break;

      case State::kFragment:
        // A later '#' is not in kFragmentSet, so it stays as data in the fragment.
        if (c != -1 && c < 0x80 && !kFragmentSet[c])
          append_run(*url_.fragment_, p, [](unsigned char b) { return b < 0x80 && !kFragmentSet[b]; });
        else if (c != -1)
          percent_encode(*url_.fragment_, static_cast<char>(c), kFragmentSet);
        break;
    }
    if (p >= size) break;
  }
  return std::move(url_);
}

bool Url::is_special() const { return special_scheme(scheme_); }

std::string Url::protocol() const { return scheme_ + ":"; }

// An absent host and an empty one both read as an empty string.
std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

// Includes the port when there is one: "h:8080".
std::string Url::host() const {
  if (!host_) return std::string();
  return port_ ? *host_ + ":" + std::to_string(*port_) : *host_;
}

// An opaque path is its single stored string; otherwise each segment gets a leading '/', so one
// empty segment gives "/" and no segments give "".
std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_[0];
  std::string out;
  for (const std::string& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

// An empty query reads as "", though href still writes its '?'; hash below does the same.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    // Userinfo is written when either part is set; a password alone gives ":pw@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";  // keeps "//" at the start of the path from reading as an authority
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  // A blob URL's origin is that of the URL in its path when it parses as http, https or file; an
  // inner file URL still yields "null", as file is not among the schemes below.
  if (scheme_ == "blob") {
    auto inner = parse_url(pathname());
    if (inner.ok() && (inner->scheme_ == "http" || inner->scheme_ == "https" || inner->scheme_ == "file"))
      return inner->origin();
    return "null";
  }
  // Scheme, host and a port only when it differs from the default, since kPort stores none for the
  // default.
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_.value_or(std::string());
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

// base may be null; input without a scheme then fails with "missing scheme".
Result<Url> parse_url(std::string_view input, const Url* base) { return UrlParser(input, base).run(); }

UrlParts url_parts(const Url& url) { return UrlParts{url.scheme(), url.raw_host(), url.raw_query()}; }

// Splits on '&', skipping empty sequences, and each on its first '=': "a=1&&b=&c" gives (a,1),
// (b,""), (c,""). '+' becomes a space before percent-decoding, so "%2B" stays '+', and invalid
// UTF-8 after decoding is replaced.
std::vector<std::pair<std::string, std::string>> parse_query_pairs(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto decode = [](std::string_view s) {
    std::string plus(s);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    std::string bytes = percent_decode(plus);
    return valid_utf8(bytes) ? bytes : to_valid_utf8(bytes);
  };
  std::size_t start = 0;
  // start may equal input.size() after a trailing '&'; the empty sequence there is skipped and the
  // loop ends.
  while (start <= input.size()) {
    std::size_t amp = input.find('&', start);
    std::string_view sequence =
        input.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!sequence.empty()) {
      std::size_t eq = sequence.find('=');
      std::string_view name = sequence.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(decode(name), decode(value));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace tolvo
