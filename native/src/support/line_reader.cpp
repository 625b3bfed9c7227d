#include "support/line_reader.h"

#include <cstdint>
#include <cstring>

namespace tolvo {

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

void LineReader::stop() {
  stopped_ = true;
  pending_.clear();
  pending_.shrink_to_fit();
  boost::system::error_code ec;
  pipe_.descriptor().close(ec);
}

asio::awaitable<std::optional<std::string>> LineReader::next_line() {
  if (stopped_) co_return std::nullopt;
  for (;;) {
    auto nl = pending_.find('\n', start_ + scanned_);
    if (nl != std::string::npos || (at_end_ && start_ < pending_.size())) {
      bool whole = nl != std::string::npos;
      std::size_t end = whole ? nl : pending_.size();
      std::string line(pending_, start_, end - start_);
      start_ = whole ? nl + 1 : pending_.size();
      scanned_ = 0;
      if (!is_valid_utf8(line)) {
        stop();
        co_return std::nullopt;
      }
      if (whole && !line.empty() && line.back() == '\r') line.pop_back();
      co_return line;
    }
    if (at_end_) {
      stop();
      co_return std::nullopt;
    }
    // Drop what was handed out before growing the buffer.
    pending_.erase(0, start_);
    start_ = 0;
    scanned_ = pending_.size();
    auto [ec, n] =
        co_await pipe_.descriptor().async_read_some(asio::buffer(chunk_), asio::as_tuple(asio::use_awaitable));
    if (n > 0) pending_.append(chunk_.data(), n);
    if (ec == asio::error::eof) {
      at_end_ = true;
    } else if (ec) {
      stop();
      co_return std::nullopt;
    }
  }
}

}  // namespace tolvo
