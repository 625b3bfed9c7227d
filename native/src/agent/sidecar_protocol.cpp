#include "agent/sidecar_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/json.h"
#include "support/line_reader.h"

namespace tolvo {

namespace {

// Length of the Unicode white-space character at the start of s, 0 if none.
std::size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  // An ASCII space, and tab through carriage return, count as one byte each; the multibyte forms
  // follow.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                               // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white-space character that ends s, 0 if none.
std::size_t white_space_before_end(std::string_view s) {
  // Tries a 1-byte, then 2-byte, then 3-byte ending, and a match needs the whole tail to be one
  // white-space character, so a lone trailing continuation byte is never taken.
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if (white_space_at(tail) == len) return len;
  }
  return 0;
}

std::string_view trim_unicode(std::string_view s) {
  while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
  while (std::size_t n = white_space_before_end(s)) s.remove_suffix(n);
  return s;
}

// Nesting depth of a parsed value, counted up to `stop`.
std::size_t depth_of(const json& v, std::size_t stop) {
  // Scalars count 0 and an empty array or object counts 1, so [[1]] has depth 2. Counting stops
  // once stop is reached, so recursion never goes deeper than stop levels.
  if (stop == 0 || !v.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& child : v) {
    deepest = std::max(deepest, depth_of(child, stop - 1));
    if (deepest + 1 >= stop) break;
  }
  return deepest + 1;
}

void print_line(std::string text) {
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// The line and a line break in one write, in the caller's buffer.
void print_line(std::string& buffer, std::string_view prefix, std::string_view text) {
  buffer.assign(prefix);
  buffer += text;
  buffer += '\n';
  std::fwrite(buffer.data(), 1, buffer.size(), stderr);
}

void append_log_line(const std::string& path, std::string_view line) {
  // The file is opened for each line with O_APPEND, so each line lands at the current end; a
  // failed open drops the line silently.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string data(line);
  data += '\n';
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    // A write interrupted by a signal is retried; a zero or failed write abandons the rest of the
    // line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The reader that refuses JSON nesting this deep, as the agent's events are read.
constexpr std::size_t event_depth_limit = 128;

}  // namespace

std::string sidecar_command_line(const json& message) { return write_compact(message) + "\n"; }

asio::awaitable<Result<void>> write_raw_to_sidecar(std::optional<PipeWriter>& stdin_slot, std::string_view bytes,
                                                   std::chrono::milliseconds limit) {
  // With no stdin registered, the call succeeds with nothing written.
  if (!stdin_slot) co_return Result<void>{};
  co_return co_await stdin_slot->write_all(bytes, limit);
}

asio::awaitable<Result<void>> send_to_sidecar(std::optional<PipeWriter>& stdin_slot, const json& message,
                                              std::chrono::milliseconds limit) {
  std::string line = sidecar_command_line(message);
  co_return co_await write_raw_to_sidecar(stdin_slot, line, limit);
}

SidecarLine read_sidecar_line(std::string_view line) {
  std::string_view trimmed = trim_unicode(line);
  // A blank or white-space-only line yields an empty printed text, which the caller takes as
  // nothing to relay.
  if (trimmed.empty()) return {};
  // JSON text never holds a raw NUL; the JSON reader takes one for the end of input.
  auto parsed = trimmed.find('\0') == std::string_view::npos ? parse_json(trimmed) : Result<json>(fail("NUL"));
  // A value nested 128 levels or deeper is treated as non-json, the same as a parse failure.
  if (!parsed || depth_of(*parsed, event_depth_limit) >= event_depth_limit)
    return {"[sidecar] (non-json) " + to_valid_utf8(trimmed), std::nullopt};
  return {"[sidecar] (event) " + std::string(trimmed), std::move(*parsed)};
}

void handle_sidecar_line(const App& app, std::string_view line, SidecarRelayBuffers& buffers) {
  // Most lines are plain JSON: written out in one pass, the value never built.
  std::string_view trimmed = trim_unicode(line);
  // When the one-pass writer declines a line, the full parse below decides whether it is printed
  // as an event or as non-json.
  if (compact_sorted_text(trimmed, buffers.payload, event_depth_limit)) {
    print_line(buffers.printed, "[sidecar] (event) ", trimmed);
    app.emit_compact("agent://event", buffers.payload.text);
    return;
  }
  SidecarLine r = read_sidecar_line(line);
  if (r.printed.empty()) return;
  print_line(std::move(r.printed));
  if (r.event) app.emit("agent://event", *r.event);
}

void handle_sidecar_line(const App& app, std::string_view line) {
  SidecarRelayBuffers buffers;
  handle_sidecar_line(app, line, buffers);
}

asio::awaitable<void> stdout_reader(PipeReader out, App app) {
  LineReader reader(std::move(out));
  // One set of buffers is reused for every line of the stream.
  SidecarRelayBuffers buffers;
  while (auto line = co_await reader.next_view()) handle_sidecar_line(app, *line, buffers);
}

void SidecarErrorTail::add(std::string line) {
  // Example: if the cut point lands on the second byte of a two-byte character, cut steps back to
  // that character's first byte, so the whole character is dropped before "…" is added.
  if (line.size() > kept_line_bytes) {
    // Cut before a UTF-8 continuation byte never splits a character.
    std::size_t cut = kept_line_bytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    line += "…";
  }
  // The mutex is taken only after trimming; it guards the deque against a concurrent text().
  std::lock_guard g(m);
  lines.push_back(std::move(line));
  if (lines.size() > kept_lines) lines.pop_front();
}

std::string SidecarErrorTail::text() const {
  std::lock_guard g(m);
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + to_valid_utf8(l);
  return out;
}

asio::awaitable<void> stderr_reader(PipeReader err, std::string log_path, std::shared_ptr<SidecarErrorTail> tail) {
  LineReader reader(std::move(err));
  while (auto line = co_await reader.next_line()) {
    print_line("[sidecar] " + *line);
    append_log_line(log_path, *line);
    if (tail) tail->add(*line);
  }
  // Tells wait_for_error_output that every error line is now in the tail; try_send does not block.
  if (tail) tail->ended.try_send(boost::system::error_code{});
}

std::shared_ptr<SidecarErrorTail> start_sidecar_readers(const App& app, ChildProcess& child,
                                                        const std::string& log_path) {
  auto tail = std::make_shared<SidecarErrorTail>(app.runtime().executor());
  if (auto out = child.take_stdout()) app.spawn(stdout_reader(std::move(*out), app), "sidecar stdout reader");
  // Without a stderr pipe, ended is signalled at once, so waiters do not sit out their timer.
  if (auto err = child.take_stderr())
    app.spawn(stderr_reader(std::move(*err), log_path, tail), "sidecar stderr reader");
  else
    tail->ended.try_send(boost::system::error_code{});
  return tail;
}

}  // namespace tolvo
