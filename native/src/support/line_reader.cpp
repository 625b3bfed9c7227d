/*
 * Serves lines from one buffer. next_view searches for a newline, hands out a view and moves
 * start_ past it. When no newline is left, it drops the used front and reads up to buffer_size
 * more bytes. next_line copies the view, and after stop() every call gives none.
 */
#include "support/line_reader.h"

namespace tolvo {

void LineReader::stop() {
  stopped_ = true;
  pending_.clear();
  pending_.shrink_to_fit();
  boost::system::error_code ec;
  pipe_.descriptor().close(ec);
}

asio::awaitable<std::optional<std::string>> LineReader::next_line() {
  auto line = co_await next_view();
  if (!line) co_return std::nullopt;
  co_return std::string(*line);
}

asio::awaitable<std::optional<std::string_view>> LineReader::next_view() {
  if (stopped_) co_return std::nullopt;
  for (;;) {
    // Starting at start_ + scanned_ skips bytes already searched, so a long line gathered over
    // several reads is scanned only once.
    auto nl = pending_.find('\n', start_ + scanned_);
    if (nl != std::string::npos || (at_end_ && start_ < pending_.size())) {
      bool whole = nl != std::string::npos;
      std::size_t end = whole ? nl : pending_.size();
      std::string_view line = std::string_view(pending_).substr(start_, end - start_);
      start_ = whole ? nl + 1 : pending_.size();
      scanned_ = 0;
      if (!is_valid_utf8(line)) {
        stop();
        co_return std::nullopt;
      }
      // Only a line ended by a newline loses its "\r"; a last line without a newline keeps it.
      if (whole && !line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    // Read straight into the buffer's end.
    std::size_t had = pending_.size();
    pending_.resize(had + buffer_size);
    auto [ec, n] = co_await pipe_.descriptor().async_read_some(asio::buffer(pending_.data() + had, buffer_size),
                                                               asio::as_tuple(asio::use_awaitable));
    pending_.resize(had + n);
    if (ec == asio::error::eof) {
      at_end_ = true;
    } else if (ec) {
      stop();
      co_return std::nullopt;
    }
  }
}

}  // namespace tolvo
