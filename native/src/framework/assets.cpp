#include "framework/assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "framework/context.h"

namespace tolvo {

std::string mime_type_for(std::string_view key) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".map", "application/json"},
      {".png", "image/png"},    {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".txt", "text/plain"},   {".wasm", "application/wasm"}};
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(key.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto& [e, t] : types)
      if (e == ext) return std::string(t);
  }
  return "application/octet-stream";
}

static std::optional<std::string> decompress(std::string_view z) {
  std::string out;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  size_t avail_in = z.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(z.data());
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buf[65536];
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<Asset> find_asset(const std::vector<EmbeddedFile>& files, std::string_view path) {
  auto lookup = [&](std::string_view key) -> const EmbeddedFile* {
    for (auto& f : files)
      if (f.key == key) return &f;
    return nullptr;
  };
  if (path.empty()) path = "/";
  const EmbeddedFile* f = lookup(path);
  if (!f && path == "/") f = lookup("/index.html");
  if (!f) {
    auto last = path.substr(path.rfind('/') + 1);
    if (last.find('.') == std::string_view::npos) f = lookup("/index.html");
  }
  if (!f) return std::nullopt;
  auto body = decompress(f->compressed);
  if (!body) return std::nullopt;
  return Asset{std::string(f->key), mime_type_for(f->key), std::move(*body)};
}

}  // namespace tolvo
