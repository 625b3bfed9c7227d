/*
 * Converts a domain name to its ASCII form. Each code point is mapped by its IDNA status, the
 * result is put in NFC and split at dots, and each label is checked. Labels that begin with "xn--"
 * are Punycode-decoded and checked the same way. Non-ASCII labels are written out again as "xn--"
 * and their Punycode. Lookups use binary search over sorted tables, where each row covers the code
 * points from its `first` up to the next row. A Fenwick tree of positions keeps Punycode at n log
 * n, and any failure returns nullopt.
 */
#include "support/url_idna.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/url_idna_tables.h"

namespace tolvo::idna {
namespace {

using namespace idna_tables;

// These values are compared with the 5-bit field from bidi_class, so their order must match the
// table's numbering. Class 13 has no name here and is written as a literal below.
enum Bidi : unsigned { L, R, AL, EN, ES, ET, AN, CS, NSM, BN };
// Compared with the 3-bit field from joining_type.
enum Joining : unsigned { U, T, D, JL, JR, C };

// upper_bound finds the first row that starts above cp, and the row before it covers cp. `it - 1`
// is only valid when the table's first row starts at or below every cp that is looked up.
const IdnaRow& idna_row(char32_t cp) {
  const IdnaRow* end = kIdnaRows + kIdnaRowCount;
  const IdnaRow* it = std::upper_bound(kIdnaRows, end, cp, [](char32_t c, const IdnaRow& r) { return c < r.first; });
  return *(it - 1);
}

// ASCII is valid, except capitals, which map to small letters.
IdnaStatus status_of(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? IdnaStatus::kMapped : IdnaStatus::kValid;
  return idna_row(cp).status;
}

// The packed word holds the bidi class in bits 0–4, the joining type in bits 5–7, a mark flag in
// bit 8 and the combining class in bits 9–16.
std::uint32_t props(char32_t cp) {
  const PropRow* end = kPropRows + kPropRowCount;
  const PropRow* it = std::upper_bound(kPropRows, end, cp, [](char32_t c, const PropRow& r) { return c < r.first; });
  return (it - 1)->word;
}

unsigned bidi_class(char32_t cp) { return props(cp) & 0x1F; }
unsigned joining_type(char32_t cp) { return (props(cp) >> 5) & 0x7; }
bool is_mark(char32_t cp) { return (props(cp) >> 8) & 1; }
// Below U+0300 the class is 0 without a table lookup.
unsigned combining_class(char32_t cp) { return cp < 0x300 ? 0 : (props(cp) >> 9) & 0xFF; }

// Hangul syllables compose and decompose by arithmetic, not by table.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// Appends the full canonical decomposition of cp. Table rows hold one or two parts (second == 0
// means one part), and each part is decomposed again. Hangul example: U+AC01 gives s=1, so it
// becomes L=U+1100, V=U+1161, and T=U+11A8 because s%28 is 1.
void decompose(char32_t cp, std::u32string& out) {
  if (cp < 0xC0) {
    out += cp;
    return;
  }
  if (cp >= kSBase && cp < kSBase + kSCount) {
    char32_t s = cp - kSBase;
    out += kLBase + s / kNCount;
    out += kVBase + (s % kNCount) / kTCount;
    if (s % kTCount != 0) out += kTBase + s % kTCount;
    return;
  }
  const DecompRow* end = kDecompRows + kDecompRowCount;
  const DecompRow* it = std::lower_bound(kDecompRows, end, cp, [](const DecompRow& r, char32_t c) { return r.cp < c; });
  if (it == end || it->cp != cp) {
    out += cp;
    return;
  }
  decompose(it->first, out);
  if (it->second != 0) decompose(it->second, out);
}

// Returns the primary composite of a and b, or 0 when there is none. L+V gives an LV syllable, for
// example U+1100+U+1161 gives U+AC00. An LV syllable (T index 0) plus a T gives LVT, for example
// U+AC00+U+11A8 gives U+AC01. Other pairs come from a table sorted by (first, second).
char32_t compose_pair(char32_t a, char32_t b) {
  if (b < 0x300) return 0;  // nothing composes with a character below U+0300
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount)
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount)
    return a + (b - kTBase);
  const ComposeRow* end = kComposeRows + kComposeRowCount;
  const ComposeRow* it =
      std::lower_bound(kComposeRows, end, std::pair{a, b}, [](const ComposeRow& r, std::pair<char32_t, char32_t> k) {
        return std::pair{r.first, r.second} < k;
      });
  if (it != end && it->first == a && it->second == b) return it->cp;
  return 0;
}

std::u32string nfc(std::u32string_view in) {
  // Text below U+0300 is always in NFC.
  if (std::all_of(in.begin(), in.end(), [](char32_t cp) { return cp < 0x300; })) return std::u32string(in);
  std::u32string d;
  d.reserve(in.size());
  for (char32_t cp : in) decompose(cp, d);
  // Canonical ordering: stable sort of each run of non-starters by combining class.
  for (std::size_t i = 0; i < d.size();) {
    if (combining_class(d[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < d.size() && combining_class(d[j]) != 0) ++j;
    std::stable_sort(d.begin() + i, d.begin() + j,
                     [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = j;
  }
  // Canonical composition.
  std::u32string out;
  out.reserve(d.size());
  // Index in `out` of the last starter, or npos until one is seen. `last_ccc` is the class of the
  // last character appended after that starter.
  std::size_t starter = std::u32string::npos;
  unsigned last_ccc = 0;
  for (char32_t cp : d) {
    unsigned ccc = combining_class(cp);
    if (starter != std::u32string::npos) {
      // cp may compose when it directly follows the starter. Otherwise it is blocked if the last
      // character in between has class 0 or a class at least its own. A composed character is
      // never appended, so it does not change last_ccc.
      bool blocked = !out.empty() && out.size() - 1 != starter && (last_ccc == 0 || last_ccc >= ccc);
      if (!blocked) {
        if (char32_t c = compose_pair(out[starter], cp)) {
          out[starter] = c;
          continue;
        }
      }
    }
    if (ccc == 0) {
      starter = out.size();
      last_ccc = 0;
    } else {
      last_ccc = ccc;
    }
    out += cp;
  }
  return out;
}

// ZWNJ and ZWJ are accepted after a character of combining class 9. Otherwise ZWJ fails. ZWNJ
// needs a left-joining or dual-joining letter before it and a right-joining or dual-joining letter
// after it, skipping transparent (T) characters on each side.
bool valid_joiners(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    char32_t cp = label[i];
    if (cp != 0x200C && cp != 0x200D) continue;
    if (i > 0 && combining_class(label[i - 1]) == 9) continue;  // after a virama
    if (cp == 0x200D) return false;
    // Zero width non-joiner between a left- and a right-joining letter.
    std::size_t k = i;
    bool left = false;
    while (k > 0) {
      unsigned jt = joining_type(label[--k]);
      if (jt == T) continue;
      left = jt == JL || jt == D;
      break;
    }
    bool right = false;
    for (k = i + 1; k < label.size(); ++k) {
      unsigned jt = joining_type(label[k]);
      if (jt == T) continue;
      right = jt == JR || jt == D;
      break;
    }
    if (!left || !right) return false;
  }
  return true;
}

// The six conditions of RFC 5893 section 2, for a label of a bidi domain name.
bool valid_bidi(std::u32string_view label) {
  if (label.empty()) return true;
  unsigned first = bidi_class(label[0]);
  if (first != L && first != R && first != AL) return false;
  // A label starting with R or AL follows the right-to-left rules. `last` tracks the last
  // character that is not NSM, for the end condition.
  bool rtl = first != L;
  bool en = false, an = false;
  unsigned last = first;
  for (char32_t cp : label) {
    unsigned b = bidi_class(cp);
    if (rtl) {
      if (b != R && b != AL && b != AN && b != EN && b != ES && b != CS && b != ET && b != 13 /*ON*/ && b != BN &&
          b != NSM)
        return false;
    } else if (b != L && b != EN && b != ES && b != CS && b != ET && b != 13 /*ON*/ && b != BN && b != NSM) {
      return false;
    }
    en = en || b == EN;
    an = an || b == AN;
    if (b != NSM) last = b;
  }
  // Right-to-left labels must not contain both EN and AN.
  if (rtl) return (last == R || last == AL || last == EN || last == AN) && !(en && an);
  return last == L || last == EN;
}

bool starts_with_xn(std::u32string_view s) {
  return s.size() >= 4 && s[0] == 'x' && s[1] == 'n' && s[2] == '-' && s[3] == '-';
}

// An empty label passes. A label fails if it starts with "xn--" or with a mark, or contains a dot
// or any character that is not valid or deviation. The NFC check is asked for only on decoded
// labels, because mapped input was already normalized.
bool valid_label(std::u32string_view label, bool check_nfc) {
  if (label.empty()) return true;
  if (starts_with_xn(label)) return false;
  if (is_mark(label[0])) return false;
  for (char32_t cp : label) {
    if (cp == '.') return false;
    IdnaStatus st = status_of(cp);
    if (st != IdnaStatus::kValid && st != IdnaStatus::kDeviation) return false;
  }
  if (check_nfc && nfc(label) != label) return false;
  return valid_joiners(label);
}

bool is_ascii(std::u32string_view s) {
  return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72, kInitialN = 128;

// Punycode bias adaptation. Example: delta=1400, points=2, first=true gives 1400/700=2, then
// 2+2/2=3, which needs no loop, so the result is 36*3/41=2.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// 0–25 map to 'a'–'z' and 26–35 map to '0'–'9'. decode_digit also accepts capitals.
char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

int decode_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

}  // namespace

// Punycode's textbook loops rescan the label once per distinct code point (encode)
// or insert into the middle of it (decode); both run in n log n here, with a Fenwick
// tree over positions, so a megabyte-long label costs no more than its length.
namespace {

// Fenwick tree with a 1-based internal index, where `i & (~i + 1)` is the lowest set bit. Callers
// keep every count non-negative, so the int64 sum fits in the uint32 result.
class Fenwick {
 public:
  explicit Fenwick(std::size_t n) : tree_(n + 1, 0) {}
  void add(std::size_t i, int v) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += v;
  }
  // Sum over positions [0, i).
  std::uint32_t prefix(std::size_t i) const {
    std::int64_t sum = 0;
    for (; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return static_cast<std::uint32_t>(sum);
  }
  // Position of the k-th (from 1) set position.
  std::size_t find(std::uint32_t k) const {
    std::size_t pos = 0, step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step < tree_.size() && static_cast<std::uint32_t>(tree_[pos + step]) < k) {
        pos += step;
        k -= static_cast<std::uint32_t>(tree_[pos]);
      }
    }
    return pos;
  }

 private:
  std::vector<std::int32_t> tree_;
};

}  // namespace

// Basic code points are copied first. Non-basic ones are sorted by (value, position) and handled
// one distinct value m at a time. `smaller` marks positions holding values below m. For each
// occurrence, delta grows by the number of marked positions since the previous occurrence, which
// gives the textbook scan's count without rescanning. The size cap and every delta addition guard
// against uint32 overflow.
std::optional<std::string> punycode_encode(std::u32string_view input) {
  if (input.size() >= UINT32_MAX / 2) return std::nullopt;
  std::string out;
  Fenwick smaller(input.size());  // positions holding code points below the current one
  std::vector<std::pair<char32_t, std::uint32_t>> pending;
  for (std::size_t k = 0; k < input.size(); ++k) {
    if (input[k] < 0x80) {
      out += static_cast<char>(input[k]);
      smaller.add(k, 1);
    } else {
      pending.emplace_back(input[k], static_cast<std::uint32_t>(k));
    }
  }
  std::sort(pending.begin(), pending.end());
  std::uint32_t h = static_cast<std::uint32_t>(out.size());
  const std::uint32_t b = h;
  if (b > 0) out += '-';
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  auto add = [&](std::uint32_t v) {
    if (v > UINT32_MAX - delta) return false;
    delta += v;
    return true;
  };
  for (std::size_t idx = 0; idx < pending.size();) {
    const std::uint32_t m = pending[idx].first;
    if ((m - n) > (UINT32_MAX - delta) / (h + 1)) return std::nullopt;
    delta += (m - n) * (h + 1);
    n = m;
    std::size_t j = idx;
    std::uint32_t from = 0;
    for (; j < pending.size() && pending[j].first == m; ++j) {
      std::uint32_t pos = pending[j].second;
      if (!add(smaller.prefix(pos) - smaller.prefix(from))) return std::nullopt;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        // The threshold t is k minus bias, held between 1 and 26.
        std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        out += encode_digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += encode_digit(q);
      bias = adapt(delta, h + 1, h == b);
      delta = 0;
      ++h;
      from = pos + 1;
    }
    // Counts the smaller positions after the last occurrence, plus one, before the occurrences of
    // m are marked as smaller for the next value.
    if (!add(smaller.prefix(input.size()) - smaller.prefix(from)) || !add(1)) return std::nullopt;
    for (std::size_t k = idx; k < j; ++k) smaller.add(pending[k].second, 1);
    ++n;
    idx = j;
  }
  return out;
}

// Code points before the last '-' must be ASCII and become inserts at their own indexes. After a
// leading '-', nothing is copied. Each variable-length integer moves i, and n advances by i/count.
// Values below 0x80, surrogates and values above 0x10FFFF are rejected.
std::optional<std::u32string> punycode_decode(std::string_view input) {
  // Each code point with the index it was inserted at, in insertion order.
  std::vector<std::pair<std::uint32_t, char32_t>> inserts;
  std::size_t basic = input.rfind('-');
  std::size_t pos = 0;
  if (basic != std::string_view::npos) {
    for (std::size_t k = 0; k < basic; ++k) {
      if (static_cast<unsigned char>(input[k]) >= 0x80) return std::nullopt;
      inserts.emplace_back(static_cast<std::uint32_t>(k), static_cast<char32_t>(input[k]));
    }
    pos = basic + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (pos < input.size()) {
    std::uint32_t old_i = i, w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= input.size()) return std::nullopt;
      int digit = decode_digit(input[pos++]);
      if (digit < 0) return std::nullopt;
      std::uint32_t d = static_cast<std::uint32_t>(digit);
      if (d > (UINT32_MAX - i) / w) return std::nullopt;
      i += d * w;
      std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (d < t) break;
      if (w > UINT32_MAX / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    std::uint32_t count = static_cast<std::uint32_t>(inserts.size()) + 1;
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > UINT32_MAX - n) return std::nullopt;
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) return std::nullopt;
    inserts.emplace_back(i, static_cast<char32_t>(n));
    ++i;
  }
  // Place the inserts last to first: each takes the free slot its index names.
  std::u32string out(inserts.size(), U'\0');
  Fenwick free_slots(inserts.size());
  for (std::size_t k = 0; k < inserts.size(); ++k) free_slots.add(k, 1);
  // Each insert takes the (index+1)-th slot not taken by later inserts. Example: inserts (0,'a')
  // then (0,'b'): 'b' takes slot 0 and 'a' takes slot 1, giving "ba".
  for (std::size_t k = inserts.size(); k-- > 0;) {
    std::size_t slot = free_slots.find(inserts[k].first + 1);
    out[slot] = inserts[k].second;
    free_slots.add(slot, -1);
  }
  return out;
}

std::optional<std::string> domain_to_ascii(std::u32string_view domain) {
  // Map, then normalize.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t cp : domain) {
    if (cp < 0x80) {
      // ASCII is lowercased without a table lookup and is never rejected here.
      mapped += cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
      continue;
    }
    const IdnaRow& row = idna_row(cp);
    switch (row.status) {
      case IdnaStatus::kValid:
      case IdnaStatus::kDeviation: mapped += cp; break;
      // A mapped code point is replaced by `length` code points from the pool at `offset`.
      case IdnaStatus::kMapped: mapped.append(kIdnaPool + row.offset, row.length); break;
      case IdnaStatus::kIgnored: break;
      case IdnaStatus::kDisallowed: return std::nullopt;
    }
  }
  std::u32string normal = nfc(mapped);

  // Convert and validate each label; bidi needs the whole name first.
  std::vector<std::u32string> labels;
  bool bidi_domain = false;
  std::size_t start = 0;
  while (true) {
    // Empty labels, for example from a trailing dot or "a..b", pass every check and are kept as
    // they are.
    std::size_t dot = normal.find(U'.', start);
    std::u32string_view label =
        std::u32string_view(normal).substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
    std::u32string unicode;
    // A decoded label must be non-empty and contain non-ASCII, so the re-encoding below reproduces
    // an "xn--" form.
    if (starts_with_xn(label)) {
      if (!is_ascii(label)) return std::nullopt;
      std::string ascii(label.begin() + 4, label.end());
      auto decoded = punycode_decode(ascii);
      if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
      if (!valid_label(*decoded, true)) return std::nullopt;
      unicode = std::move(*decoded);
    } else {
      if (!valid_label(label, false)) return std::nullopt;
      unicode = label;
    }
    for (char32_t cp : unicode) {
      unsigned b = bidi_class(cp);
      // One R, AL or AN character in any label makes every label subject to the bidi rules, so
      // those rules are checked only after all labels are known.
      if (b == R || b == AL || b == AN) bidi_domain = true;
    }
    labels.push_back(std::move(unicode));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }

  std::string out;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::u32string& label = labels[k];
    if (bidi_domain && !valid_bidi(label)) return std::nullopt;
    if (k > 0) out += '.';
    // ASCII labels are copied as they are. Other labels, including decoded ones, are encoded again
    // with the "xn--" prefix.
    if (is_ascii(label)) {
      for (char32_t c : label) out += static_cast<char>(c);
    } else {
      auto encoded = punycode_encode(label);
      if (!encoded) return std::nullopt;
      out += "xn--";
      out += *encoded;
    }
  }
  return out;
}

}  // namespace tolvo::idna
