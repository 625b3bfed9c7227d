// Line-by-line reading of a pipe, up to a pipe's worth at a time, for the agent's output
// streams: a line longer than one read is gathered across reads; the reader ends at
// the end of the stream, a read error, or the first line that is not UTF-8.
#pragma once

#include <boost/asio.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/process.h"

namespace tolvo {

class LineReader {
 public:
  static constexpr std::size_t buffer_size = 65536;  // what a pipe holds by default
  explicit LineReader(PipeReader pipe) : pipe_(std::move(pipe)) {}

  // The next line without its "\n" (and a "\r" right before it); bytes after the last
  // "\n" form a last line. None once the reader has stopped; it then closes the pipe.
  asio::awaitable<std::optional<std::string>> next_line();
  // The same as a view into the reader's buffer, good until the next call: a long line
  // is not copied into fresh memory.
  asio::awaitable<std::optional<std::string_view>> next_view();

 private:
  void stop();

  PipeReader pipe_;
  std::string pending_;
  std::size_t start_ = 0;    // pending_ before this was handed out already
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no "\n"
  bool stopped_ = false;
  bool at_end_ = false;
};

}  // namespace tolvo
