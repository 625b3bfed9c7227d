// Case folding for the ASCII texts of protocols (host names, cookie attributes): only
// A-Z change, every other byte is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tolvo
