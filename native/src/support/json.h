// JSON for the whole program: the two value types, a parser that bounds nesting and
// reports every bad input as an error value, and the compact and two-space writers.
// Writers never throw on text that is not UTF-8: such bytes come out as U+FFFD.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace tolvo {

// Object keys in ascending byte order at every depth: agent messages, event payloads.
// Assigning an ordered_json to a json sorts it, nested values included.
using json = nlohmann::json;
// Object keys in insertion order: fixed records such as replies and files.
using ordered_json = nlohmann::ordered_json;

// Deeper input is refused, so no reader or writer can run out of stack on it.
inline constexpr std::size_t json_depth_limit = 128;

// Strict JSON text to a value. A repeated key keeps its last value. Errors: bad syntax,
// bytes that are not UTF-8, nesting deeper than json_depth_limit, numbers outside the
// range of a double. An integer beyond 64 bits becomes the nearest double, as JSON
// numbers from a page are.
Result<json> parse_json(std::string_view text);
Result<ordered_json> parse_ordered_json(std::string_view text);

// No blanks, no line breaks; only '"', '\\' and control characters are escaped.
std::string write_compact(const json& value);
std::string write_compact(const ordered_json& value);
// What write_compact(parse_json(text)) gives, found in one pass without building the
// value: for text whose numbers are plain integers, whose escapes are those the writer
// itself uses and whose nesting stays below depth_limit. None when the text needs the
// full reader (it may still be valid JSON). Long strings are copied, never decoded.
std::optional<std::string> compact_sorted_text(std::string_view text, std::size_t depth_limit = json_depth_limit);
// The buffers the same is written in, for a caller that writes many texts: kept from one
// text to the next, they are memory already in use, not fresh pages for every text.
struct CompactText {
  std::string text;     // the result
  std::string reorder;  // objects whose members come out of order are put in order here
};
// The same into out.text; false where the other gives none.
bool compact_sorted_text(std::string_view text, CompactText& out, std::size_t depth_limit = json_depth_limit);
// Two-space indentation.
std::string write_pretty(const json& value);
std::string write_pretty(const ordered_json& value);

// True when text is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced
// by U+FFFD; texts that go to the page pass through it.
std::string to_valid_utf8(std::string_view text);

}  // namespace tolvo
