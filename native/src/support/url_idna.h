// Domain to ASCII for the URL parser: UTS #46 ToASCII with the URL Standard's
// flags (CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off; CheckBidi and
// CheckJoiners on; nontransitional), plus Punycode. Used by url.cpp only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::idna {

// `domain` is a sequence of Unicode scalar values (invalid UTF-8 already replaced
// by U+FFFD). Returns the ASCII domain, or nothing where UTS #46 records an error.
// The URL Standard's own checks (empty result, forbidden code points) stay with
// the caller.
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

// RFC 3492 Punycode of one label, without the "xn--" prefix.
std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view ascii);

}  // namespace tolvo::idna
