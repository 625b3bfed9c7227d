// Embedded page files: the table generated at build time from the built page, and
// lookup with decompression and MIME types for serving them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct EmbeddedFile {
  std::string_view key;         // absolute path from the page folder's root, "/index.html"
  std::string_view compressed;  // brotli
};

// Defined by the generated table linked into the program.
const std::vector<EmbeddedFile>& embedded_files();

struct Asset {
  std::string key;
  std::string mime;
  std::string body;
};

// The file for a request path: the exact key; a path without a file extension that
// names no file gives "/index.html" (history routes survive a reload); else none.
std::optional<Asset> find_asset(const std::vector<EmbeddedFile>& files, std::string_view path);

std::string mime_type_for(std::string_view key);

}  // namespace tolvo
