// The line protocol with the agent: command lines written to its standard input, its
// standard output relayed to every page as "agent://event", and its standard error
// echoed on ours and appended to sidecar.log, one line at a time, as the lines come.
#pragma once

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "support/json.h"
#include "support/process.h"

namespace tolvo {

// {"kind":"pause"} and a line break: 17 bytes, written without the JSON writer.
inline constexpr std::string_view pause_line = "{\"kind\":\"pause\"}\n";

// How long a write waits for an agent that does not read its standard input.
inline constexpr std::chrono::milliseconds sidecar_write_limit{10000};
// The pause line is followed by a kill at once, so it waits less.
inline constexpr std::chrono::milliseconds pause_write_limit{1000};

// One command line: compact JSON, keys sorted at every depth, then "\n".
std::string sidecar_command_line(const json& message);

// Writes the message as one line; success with nothing written when there is no pipe.
asio::awaitable<Result<void>> send_to_sidecar(std::optional<PipeWriter>& stdin_slot, const json& message,
                                              std::chrono::milliseconds limit = sidecar_write_limit);
asio::awaitable<Result<void>> write_raw_to_sidecar(std::optional<PipeWriter>& stdin_slot, std::string_view bytes,
                                                   std::chrono::milliseconds limit = sidecar_write_limit);

// What one standard-output line comes to: the line for standard error (empty for a
// blank line) and the event's payload when the line is JSON.
struct SidecarLine {
  std::string printed;
  std::optional<json> event;
};
SidecarLine read_sidecar_line(std::string_view line);

// What the relay writes each line in; one reader keeps them from line to line, so a long
// line is written into memory already in use (fresh pages cost more than the copy).
struct SidecarRelayBuffers {
  CompactText payload;
  std::string printed;
};

// Relays one standard-output line: echoed on standard error, emitted when it is JSON.
void handle_sidecar_line(const App& app, std::string_view line, SidecarRelayBuffers& buffers);
void handle_sidecar_line(const App& app, std::string_view line);

// The last lines of one agent's error output, for the report of its end; `ended` is
// sent once, when the reader stops.
struct SidecarErrorTail {
  // A screenful at most: the page shows what is kept whole.
  static constexpr std::size_t kept_lines = 8;
  static constexpr std::size_t kept_line_bytes = 240;
  explicit SidecarErrorTail(const asio::any_io_executor& ex) : ended(ex, 1) {}
  void add(std::string line);
  std::string text() const;  // the kept lines joined by "\n"

  mutable std::mutex m;
  std::deque<std::string> lines;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> ended;
};

// The readers: detached tasks that own their pipe end and stop at its end, a read
// error or the first line that is not UTF-8, closing the pipe.
asio::awaitable<void> stdout_reader(PipeReader out, App app);
asio::awaitable<void> stderr_reader(PipeReader err, std::string log_path,
                                    std::shared_ptr<SidecarErrorTail> tail = nullptr);

// Starts both readers on the child's output pipes; what the error reader keeps.
std::shared_ptr<SidecarErrorTail> start_sidecar_readers(const App& app, ChildProcess& child,
                                                        const std::string& log_path);

}  // namespace tolvo
