// Unicode data for domain-to-ASCII, generated into url_idna_tables.cpp by
// native/tests/data/url/make_idna_tables.py. Only url_idna.cpp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvo::idna_tables {

enum class IdnaStatus : std::uint8_t { kValid, kMapped, kDeviation, kIgnored, kDisallowed };

// One run of code points from `first` up to the next row's first; mapped rows
// replace each code point by kIdnaPool[offset, offset + length).
struct IdnaRow {
  char32_t first;
  std::uint32_t offset;
  IdnaStatus status;
  std::uint8_t length;
};

// Packed properties of a run: bidi class (bits 0-4), joining type (5-7),
// general category Mark (8), canonical combining class (9-16).
struct PropRow {
  char32_t first;
  std::uint32_t word;
};

// Canonical decomposition of one code point into one or two (second = 0) code points.
struct DecompRow {
  char32_t cp, first, second;
};

// A pair that canonical composition joins, sorted by (first, second).
struct ComposeRow {
  char32_t first, second, cp;
};

extern const IdnaRow kIdnaRows[];
extern const std::size_t kIdnaRowCount;
extern const char32_t kIdnaPool[];
extern const PropRow kPropRows[];
extern const std::size_t kPropRowCount;
extern const DecompRow kDecompRows[];
extern const std::size_t kDecompRowCount;
extern const ComposeRow kComposeRows[];
extern const std::size_t kComposeRowCount;

}  // namespace tolvo::idna_tables
