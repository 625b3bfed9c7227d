/*
 * Fills the page commands' argument records from JSON and words every failure the way a
 * serde-style reader would. Each record has a RecordTable that lists its fields in declaration
 * order. field<> turns each member pointer into a Field holding the key, whether the key is
 * required, and a reader chosen by the member's C++ type from the read_value overloads.
 * read_record accepts an object, matched by key, or an array, matched by position. read_args takes
 * the `args` member from a call payload and prefixes the command's rejection text. The explicit
 * instantiations at the end are the records the header's templates can be linked for.
 */
#include "shell/args.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace tolvo {

namespace {

// How a found value is named in "invalid type" and "invalid value" texts.
std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  for (char ch : to_valid_utf8(s)) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double v) {
  // Shortest digits that read back to the same double; plain decimals in the usual
  // range, an exponent outside it (never 20 digits of binary noise).
  const double mag = std::fabs(v);
  // Zero counts as plain, so 0.0 prints "0.0" and -0.0 prints "-0.0". 1e20 prints "1e+20", and the
  // 'e' keeps ".0" from being appended.
  const bool plain = mag == 0 || (mag >= 1e-5 && mag < 1e17);
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v, plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string s(buf, ec == std::errc() ? end : buf);
  // A whole number still reads as a fraction: "1.0", not "1".
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

// Scalars are named with their value, such as integer `7` or string "a"; arrays and objects are
// named by kind only. A discarded value falls through to "null".
std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string: return "string " + quoted_text(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    case json::value_t::discarded: break;
  }
  return "null";
}

// For example, 5 where a string belongs gives "invalid type: integer `5`, expected a string".
Error invalid_type(const json& v, std::string_view expected) {
  return fail("invalid type: " + found(v) + ", expected " + std::string(expected));
}

// One reader per JSON form; the member's C++ type picks it.
Result<void> read_value(const json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get<std::string>();
  return {};
}

Result<void> read_value(const json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return {};
}

// Signed and unsigned JSON integers both pass if they fit. For a u32 field, -3 gives "invalid
// value: integer `-3`, expected u32", and 5000000000 is above 4294967295, so it fails the same
// way. A float such as 1.0 is an invalid type.
template <class U>
requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>) Result<void> read_value(const json& v, U& out) {
  constexpr std::string_view name = sizeof(U) == 8 ? "u64" : "u32";
  std::uint64_t n = 0;
  if (v.is_number_unsigned()) {
    n = v.get<std::uint64_t>();
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0) return fail("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(name));
    n = static_cast<std::uint64_t>(i);
  } else {
    return invalid_type(v, name);
  }
  if (n > std::numeric_limits<U>::max())
    return fail("invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(name));
  out = static_cast<U>(n);
  return {};
}

// Elements are read into a local vector, and `out` is assigned only when every element succeeds.
// The first bad element's error is returned as it stands, with no index.
Result<void> read_value(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> items;
  items.reserve(v.size());
  for (const auto& e : v) {
    if (auto r = read_value(e, items.emplace_back()); !r) return r;
  }
  out = std::move(items);
  return {};
}

// Any JSON, null included, is accepted. Because json is not an optional, the key is still required
// (resume and profile in StartArgs).
Result<void> read_value(const json& v, json& out) {
  out = v;
  return {};
}

// Null and absence both leave an optional field empty.
template <class T>
Result<void> read_value(const json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto r = read_value(v, value); !r) return r;
  out = std::move(value);
  return {};
}

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Splits a member-pointer constant into its record and member type, so field<&R::m> needs no other
// template arguments.
template <auto Member>
struct member_of;
template <class R, class T, T R::*Member>
struct member_of<Member> {
  using record = R;
  using type = T;
};

// `read` is a captureless lambda converted to a function pointer, which lets the tables be
// constexpr arrays.
template <class R>
struct Field {
  std::string_view name;
  bool required;  // optional<…> members may be left out
  Result<void> (*read)(const json&, R&);
};

template <auto Member>
constexpr auto field(std::string_view name) {
  using R = typename member_of<Member>::record;
  using T = typename member_of<Member>::type;
  // Every non-optional member is required, vectors and json included. StartArgs therefore needs
  // apiUrl, resume, profile and platforms present.
  return Field<R>{name, !is_optional<T>, [](const json& v, R& r) { return read_value(v, r.*Member); }};
}

// The records: their name and fields in declaration order (the array form's order).
template <class R>
struct RecordTable;

// This order is the positional meaning of the array form: element 0 is apiUrl, element 8 is
// engine. Reordering the list changes what an array call means.
template <>
struct RecordTable<StartArgs> {
  static constexpr std::string_view name = "StartArgs";
  static constexpr std::array fields = {
      field<&StartArgs::apiUrl>("apiUrl"),
      field<&StartArgs::sessionToken>("sessionToken"),
      field<&StartArgs::resume>("resume"),
      field<&StartArgs::profile>("profile"),
      field<&StartArgs::platforms>("platforms"),
      field<&StartArgs::apply>("apply"),
      field<&StartArgs::cycleIntervalMs>("cycleIntervalMs"),
      field<&StartArgs::maxPerCycle>("maxPerCycle"),
      field<&StartArgs::engine>("engine"),
  };
};

template <>
struct RecordTable<ProbeArgs> {
  static constexpr std::string_view name = "ProbeArgs";
  static constexpr std::array fields = {
      field<&ProbeArgs::target>("target"),
      field<&ProbeArgs::baseUrl>("baseUrl"),
  };
};

template <>
struct RecordTable<AuthOpenArgs> {
  static constexpr std::string_view name = "AuthOpenArgs";
  static constexpr std::array fields = {field<&AuthOpenArgs::platform>("platform")};
};

template <>
struct RecordTable<ConnectArgs> {
  static constexpr std::string_view name = "ConnectArgs";
  static constexpr std::array fields = {field<&ConnectArgs::platform>("platform")};
};

template <>
struct RecordTable<AuthExportArgs> {
  static constexpr std::string_view name = "AuthExportArgs";
  static constexpr std::array fields = {field<&AuthExportArgs::platform>("platform")};
};

template <>
struct RecordTable<AuthStartArgs> {
  static constexpr std::string_view name = "AuthStartArgs";
  static constexpr std::array fields = {field<&AuthStartArgs::platforms>("platforms")};
};

}  // namespace

// In the object form, the first failing member read aborts with that reader's error, before any
// missing-field check. Missing fields are then reported in table order, first one only. ProbeArgs
// from {} gives "missing field `target`", while {"target":"x"} succeeds with no baseUrl.
template <class R>
Result<R> read_record(const json& value) {
  using Table = RecordTable<R>;
  constexpr std::size_t count = Table::fields.size();
  const std::string description = "struct " + std::string(Table::name);
  R record{};

  if (value.is_object()) {
    // Members are read in the object's (sorted) order; unknown ones are not looked at.
    std::array<bool, count> set{};
    for (const auto& [key, member] : value.items()) {
      for (std::size_t i = 0; i < count; ++i) {
        if (Table::fields[i].name != key) continue;
        if (auto r = Table::fields[i].read(member, record); !r) return fail(r.error());
        set[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (Table::fields[i].required && !set[i])
        return fail("missing field `" + std::string(Table::fields[i].name) + "`");
    }
    return record;
  }

  // In the array form, optional fields still need a slot, which may be null. ProbeArgs from ["x"]
  // gives "invalid length 1, expected struct ProbeArgs with 2 elements". Three elements give
  // "invalid length 3, expected fewer elements in array". Any other JSON type, for example "x",
  // gives "invalid type: string "x", expected struct ProbeArgs".
  if (value.is_array()) {
    const std::size_t found_count = value.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= found_count) {
        return fail("invalid length " + std::to_string(found_count) + ", expected " + description + " with " +
                    std::to_string(count) + (count == 1 ? " element" : " elements"));
      }
      if (auto r = Table::fields[i].read(value[i], record); !r) return fail(r.error());
    }
    if (found_count > count)
      return fail("invalid length " + std::to_string(found_count) + ", expected fewer elements in array");
    return record;
  }

  return invalid_type(value, description);
}

// For example, {"args":{}} sent to probe_local_models is rejected with "invalid args `args` for
// command `probe_local_models`: missing field `target`".
template <class R>
Result<R> read_args(std::string_view command, const std::optional<json>& payload) {
  const std::string cmd(command);
  auto reject = [&](const std::string& reason) {
    return fail("invalid args `args` for command `" + cmd + "`: " + reason);
  };
  if (!payload)
    return reject("command " + cmd + " expected a value for key args but the IPC call used a bytes payload");
  const auto it = payload->find("args");  // a payload that is not an object has no member
  if (it == payload->end()) return reject("command " + cmd + " missing required key args");
  auto record = read_record<R>(*it);
  if (!record) return reject(record.error());
  return record;
}

// Explicit instantiations: the templates are defined only here, so a record used through the
// header needs a line below.
#define TOLVO_ARGS_RECORD(R)                      \
  template Result<R> read_record<R>(const json&); \
  template Result<R> read_args<R>(std::string_view, const std::optional<json>&);
TOLVO_ARGS_RECORD(StartArgs)
TOLVO_ARGS_RECORD(ProbeArgs)
TOLVO_ARGS_RECORD(AuthOpenArgs)
TOLVO_ARGS_RECORD(ConnectArgs)
TOLVO_ARGS_RECORD(AuthExportArgs)
TOLVO_ARGS_RECORD(AuthStartArgs)
#undef TOLVO_ARGS_RECORD

}  // namespace tolvo
