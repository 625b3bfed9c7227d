// The local model probe against real model-list servers on the loopback address:
// well-formed LM Studio and Ollama replies, broken and hostile ones, and no server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "probe/probe_command.h"
#include "shell/commands.h"
#include "unit/fake_backend.h"

namespace tolvo {
namespace {

// One connection's worth of a model server on a loopback address, on a thread of its
// own. It records the request and whether the client closed its end afterwards.
class FakeServer {
 public:
  // The mode decides only what serve does after it has read the request. Unless the client has
  // already gone, every mode then waits for the client to close, and that close is what closed_
  // records.
  enum class Mode {
    reply,      // the reply, then it closes its sending side
    keep_open,  // the reply, then nothing: the connection stays open
    silent,     // reads the request and never answers
    trickle,    // the reply's start one byte at a time, a byte every 100 ms
    endless,    // a header and then blanks without end
  };

  // Port 0 lets the kernel pick a free port, which getsockname then reads back. An address
  // containing a colon is taken as IPv6. If bind, listen or the pipe fails, no thread starts.
  FakeServer(Mode mode, std::string reply, const char* address = "127.0.0.1", std::uint16_t port = 0)
      : mode_(mode), reply_(std::move(reply)) {
    bool v6 = std::strchr(address, ':') != nullptr;
    listen_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a fixed port be bound again soon after an earlier connection on it has
    // closed, which the default-port test needs.
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(port);
      ::inet_pton(AF_INET6, address, &a->sin6_addr);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(port);
      ::inet_pton(AF_INET, address, &a->sin_addr);
      len = sizeof *a;
    }
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(listen_, 4) != 0) return;
    len = sizeof ss;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // The pipe lets the destructor wake the serving thread: wait() polls the pipe's read end
    // alongside the socket.
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
  }

  // Writing one byte into the pipe makes the current and every later wait() return false, so serve
  // stops at its next wait and the join cannot hang on a silent or kept-open connection.
  ~FakeServer() {
    if (thread_.joinable()) {
      char b = 0;
      (void)!::write(stop_[1], &b, 1);
      thread_.join();
    }
    for (int fd : {listen_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }

  // The thread starts only after bind, listen and pipe2 have all succeeded, so a joinable thread
  // means the server is up.
  bool listening() const { return thread_.joinable(); }
  std::uint16_t port() const { return port_; }
  // The base always uses the IPv4 loopback text, so the IPv6 test builds its bracketed address
  // itself.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::string request() const {
    std::lock_guard g(m_);
    return request_;
  }
  int connections() const {
    std::lock_guard g(m_);
    return connections_;
  }
  // True once a whole request has come in.
  bool wait_request() {
    std::unique_lock g(m_);
    // A request counts as whole once the blank line that ends the headers has arrived. The 15 s
    // bound turns a client that never sends into a failed expectation instead of a hung test.
    return cv_.wait_for(g, std::chrono::seconds(15), [&] { return request_.find("\r\n\r\n") != std::string::npos; });
  }
  // True once the client has closed its end of the connection.
  bool wait_client_closed() {
    std::unique_lock g(m_);
    // Only mark_closed sets closed_, after serve has seen an end of stream or an error on the
    // connection.
    return cv_.wait_for(g, std::chrono::seconds(15), [&] { return closed_; });
  }

 private:
  // Waits for the events on fd; false when the test is over or the wait failed.
  bool wait(int fd, short events, int ms = -1, short* got = nullptr) {
    pollfd p[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    int n = ::poll(p, 2, ms);
    // got receives the connection's events only when poll reported something; after a timeout it
    // is 0.
    if (got) *got = n > 0 ? p[0].revents : 0;
    // A poll error or a byte in the stop pipe both mean giving up. A timeout (n == 0) still
    // returns true, and trickle relies on that to pace its bytes.
    return n >= 0 && !(p[1].revents & POLLIN);
  }

  // True when the client has closed (end of stream or reset).
  bool client_gone(int c) {
    char buf[256];
    // MSG_DONTWAIT makes this a check rather than a wait: with nothing pending it fails with
    // EAGAIN and the client counts as present. Any data the client sends is read and dropped.
    ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
    // A return of zero is an orderly close, and any error other than would-block, a reset for
    // instance, also counts as gone.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  bool send_all(int c, const char* data, std::size_t size) {
    while (size > 0) {
      short got = 0;
      if (!wait(c, POLLOUT, -1, &got)) return false;
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
      // would end the test process. A partial send advances the pointer and the loop sends the
      // rest.
      ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
      if (n < 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void mark_closed() {
    {
      std::lock_guard g(m_);
      closed_ = true;
    }
    // Notifying after the lock is released lets a woken waiter take the lock at once.
    cv_.notify_all();
  }

  void serve() {
    // Only one connection is ever accepted, and a later connect is never served.
    if (!wait(listen_, POLLIN)) return;
    int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    {
      std::lock_guard g(m_);
      ++connections_;
    }
    std::string req;
    char buf[4096];
    // Reading stops at the end of the headers, after 64 KiB, on a close or error, or when the test
    // ends.
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
      if (!wait(c, POLLIN)) break;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard g(m_);
      // The request is published before any reply is sent, so wait_request can return while a
      // silent server still holds the connection.
      request_ = req;
    }
    cv_.notify_all();
    bool gone = false;
    switch (mode_) {
      case Mode::reply:
        send_all(c, reply_.data(), reply_.size());
        ::shutdown(c, SHUT_WR);
        break;
      // The reply goes out with no end of stream, so a client that reads until the server closes
      // would wait forever.
      case Mode::keep_open: send_all(c, reply_.data(), reply_.size()); break;
      case Mode::silent: break;
      case Mode::trickle:
        // Forty bytes, four seconds: then it closes, so a client without an overall
        // limit ends with a cut reply instead of hanging the test.
        for (std::size_t i = 0; !gone && i < std::min<std::size_t>(reply_.size(), 40); ++i) {
          if (!send_all(c, &reply_[i], 1)) gone = true;
          short got = 0;
          // A 100 ms wait for input paces the bytes. At most 40 of them at 100 ms each comes to
          // about 4 s, longer than the 1.5 s total limit set in the trickle test.
          if (!wait(c, POLLIN, 100, &got)) break;
          // Input only shows that something happened, so client_gone tells a close apart from
          // stray data.
          if (got && client_gone(c)) gone = true;
        }
        ::shutdown(c, SHUT_WR);
        break;
      case Mode::endless: {
        send_all(c, reply_.data(), reply_.size());
        // Each send pushes 64 KiB of blanks, so only a limit on reply size or on time can stop a
        // client that keeps reading.
        std::string blanks(65536, ' ');
        while (!gone) {
          short got = 0;
          if (!wait(c, POLLIN | POLLOUT, -1, &got)) break;
          // When the connection is readable or hung up, the server checks for a close first.
          // Otherwise it keeps sending, and a failed send also ends the loop.
          if ((got & (POLLIN | POLLHUP | POLLERR)) && client_gone(c))
            gone = true;
          else if (::send(c, blanks.data(), blanks.size(), MSG_NOSIGNAL) < 0)
            gone = true;
        }
        break;
      }
    }
    // Unless the client has already left, the server holds the connection until the client closes
    // or the test ends, so closed_ reflects only the client's own close.
    while (!gone) {
      short got = 0;
      if (!wait(c, POLLIN, -1, &got)) break;
      if (client_gone(c)) gone = true;
    }
    // Ending because of the stop pipe leaves closed_ false, so wait_client_closed fails for a
    // client that never let go.
    if (gone) mark_closed();
    ::close(c);
  }

  Mode mode_;
  std::string reply_;
  int listen_ = -1;
  // stop_[0] is polled by serve and stop_[1] is written by the destructor.
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  // m_ guards request_, connections_ and closed_, which the test thread reads while serve writes
  // them. It is mutable so the const getters can lock it.
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::string request_;
  int connections_ = 0;
  bool closed_ = false;
};

// Content-Length is the body's byte count, so a reply with a body of 4 bytes declares 4.
std::string http(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// This is the exact request the probe must send, compared byte for byte: HTTP/1.0 with Connection:
// close, only the kind's path, and a Host of host and port.
std::string request_for(const std::string& path, const std::string& host_port) {
  return "GET " + path + " HTTP/1.0\r\nHost: " + host_port +
         "\r\nUser-Agent: Tolvo\r\nConnection: close\r\nAccept: application/json\r\n\r\n";
}

std::string unreachable(const std::string& url) {
  // dump quotes and escapes the url, so even an empty or malformed base yields valid JSON, and the
  // probe echoes the address exactly as it was given.
  return R"({"reachable":false,"models":[],"url":)" + json(url).dump() + "}";
}

struct Answer {
  bool ok = false;
  std::string body;
};

// Calls the command the way the page does: through the command table, with `args`.
std::future<Answer> call_probe(const App& app, const json& args) {
  // The callback may run on another thread. The shared promise keeps the state alive after this
  // function returns and passes the reply to the returned future.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  Invoke call("probe_local_models", json{{"args", args}}, "main", [promise](bool ok, std::string body) {
    promise->set_value(Answer{ok, std::move(body)});
  });
  // invoke_dispatch only has to accept the command; the answer itself arrives later through the
  // callback.
  EXPECT_TRUE(invoke_dispatch(app, call));
  return answer;
}

// Besides the names, the Ollama tags list carries metadata that the probe must skip.
const std::string ollama_tags = R"({"models":[{"name":"llama3.1:8b","model":"llama3.1:8b",)"
                                R"("modified_at":"2024-08-01T10:00:00.000000+03:00","size":4920753328,)"
                                R"("digest":"46e0c10c039e","details":{"parent_model":"","format":"gguf",)"
                                R"("family":"llama","families":["llama"],"parameter_size":"8.0B",)"
                                R"("quantization_level":"Q4_0"}},{"name":"qwen2.5:7b","model":"qwen2.5:7b",)"
                                R"("size":4683087332,"details":{"format":"gguf"}}]})";
// The LM Studio list is OpenAI-shaped: models sit under data and are read by id.
const std::string lmstudio_models = R"({"data":[{"id":"qwen2.5-7b-instruct","object":"model",)"
                                    R"("owned_by":"organization_owner"},{"id":"text-embedding-nomic-embed-text-v1.5",)"
                                    R"("object":"model","owned_by":"organization_owner"}],"object":"list"})";

TEST(Probe, ChoosesHostPortAndPathByKindAndUrl) {
  struct Case {
    const char* target;
    std::optional<std::string> base;
    std::string url;
    std::optional<ProbeTarget> want;
  };
  // Going by these expectations, a kind other than exactly ollama uses /v1/models. Port 80, port
  // 443, a schemeless localhost:9999 and file: all fall to the kind's port. The host is lowercased
  // with user, path and fragment dropped, and brackets stay on IPv6.
  const Case cases[] = {
      {"lmstudio", std::nullopt, "http://localhost:1234", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"ollama", std::nullopt, "http://localhost:11434", ProbeTarget{"localhost", 11434, "/api/tags"}},
      {"Ollama", std::nullopt, "http://localhost:1234", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"", std::nullopt, "http://localhost:1234", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"lmstudio", "http://127.0.0.1:8080/v1?x=1", "http://127.0.0.1:8080/v1?x=1",
       ProbeTarget{"127.0.0.1", 8080, "/v1/models"}},
      {"ollama", "http://localhost:80", "http://localhost:80", ProbeTarget{"localhost", 11434, "/api/tags"}},
      {"lmstudio", "https://localhost:443/", "https://localhost:443/", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"lmstudio", "https://localhost:1234", "https://localhost:1234", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"lmstudio", "localhost:9999", "localhost:9999", ProbeTarget{"localhost", 1234, "/v1/models"}},
      {"ollama", "http://[::1]:9000/", "http://[::1]:9000/", ProbeTarget{"[::1]", 9000, "/api/tags"}},
      {"ollama", "HTTP://User:pw@EXAMPLE.test:70/p#f", "HTTP://User:pw@EXAMPLE.test:70/p#f",
       ProbeTarget{"example.test", 70, "/api/tags"}},
      {"ollama", "file:///models", "file:///models", ProbeTarget{"localhost", 11434, "/api/tags"}},
      {"lmstudio", "", "", std::nullopt},
      {"lmstudio", "127.0.0.1:1234", "127.0.0.1:1234", std::nullopt},
      {"lmstudio", "http://[::1", "http://[::1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.base.value_or("<none>"));
    // plan.url is the given base, or the default address when there is none, even when no target
    // results, so the answer can always echo it.
    ProbePlan plan = plan_probe(ProbeArgs{c.target, c.base});
    EXPECT_EQ(plan.url, c.url);
    ASSERT_EQ(plan.target.has_value(), c.want.has_value());
    if (!c.want) continue;
    EXPECT_EQ(plan.target->host, c.want->host);
    EXPECT_EQ(plan.target->port, c.want->port);
    EXPECT_EQ(plan.target->path, c.want->path);
  }
}

TEST(Probe, ReadsTheModelListsOfRealReplies) {
  struct Case {
    const char* name;
    const char* target;
    std::string reply;
    std::string path;
    std::string models;  // JSON text of the expected list; "" for not reachable
  };
  // Only objects with a string id or name count: of the seven entries, just the two {"id":"a"}
  // remain. An error status with a list is still read. The body starts after the first blank line,
  // so a later blank line stays inside it.
  const Case cases[] = {
      {"ollama tags", "ollama", http("200 OK", ollama_tags), "/api/tags", R"(["llama3.1:8b","qwen2.5:7b"])"},
      {"lm studio models", "lmstudio", http("200 OK", lmstudio_models), "/v1/models",
       R"(["qwen2.5-7b-instruct","text-embedding-nomic-embed-text-v1.5"])"},
      {"Ollama in capitals is the OpenAI kind", "Ollama", http("200 OK", lmstudio_models), "/v1/models",
       R"(["qwen2.5-7b-instruct","text-embedding-nomic-embed-text-v1.5"])"},
      {"the OpenAI kind ignores an Ollama list", "lmstudio", http("200 OK", ollama_tags), "/v1/models", ""},
      {"unusable elements skipped, duplicates kept", "lmstudio",
       http("200 OK", R"({"data":[{"id":"a"},{"id":7},{"name":"b"},"c",{"id":"a"},null,{"id":{"x":1}}]})"),
       "/v1/models", R"(["a","a"])"},
      {"names neither trimmed nor changed", "ollama", http("200 OK", R"({"models":[{"name":" m "},{"name":""}]})"),
       "/api/tags", R"([" m ",""])"},
      {"error status with the list is still read", "ollama", http("500 Internal", ollama_tags), "/api/tags",
       R"(["llama3.1:8b","qwen2.5:7b"])"},
      {"404 with a JSON error", "ollama", http("404 Not Found", R"({"error":"404 page not found"})"), "/api/tags", ""},
      {"empty list", "ollama", http("200 OK", R"({"models":[]})"), "/api/tags", ""},
      {"list member not an array", "lmstudio", http("200 OK", R"({"data":{"id":"a"}})"), "/v1/models", ""},
      {"top level an array", "lmstudio", http("200 OK", R"([{"id":"a"}])"), "/v1/models", ""},
      {"not JSON", "lmstudio", http("200 OK", "<html>LM Studio</html>"), "/v1/models", ""},
      {"text after the JSON", "lmstudio", http("200 OK", R"({"data":[{"id":"a"}]} x)"), "/v1/models", ""},
      {"blank line inside the body", "lmstudio", "HTTP/1.0 200 OK\r\n\r\n{\"data\":\r\n\r\n[{\"id\":\"a\"}]}\r\n",
       "/v1/models", R"(["a"])"},
      {"no end of headers", "lmstudio", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n", "/v1/models", ""},
      {"invalid UTF-8 becomes U+FFFD", "ollama", http("200 OK", "{\"models\":[{\"name\":\"a\xff\"}]}"), "/api/tags",
       "[\"a\xEF\xBF\xBD\"]"},
      {"nothing at all", "ollama", "", "/api/tags", ""},
  };
  // One app serves every case, while each case gets a fresh one-shot server on its own port.
  FakeApp fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server(FakeServer::Mode::reply, c.reply);
    ASSERT_TRUE(server.listening());
    // The extra path, query and fragment check that only the host and port of the base reach the
    // request, while the reply's url echoes the base in full.
    std::string base = server.base() + "/ignored/path?q=1#f";
    Answer got = call_probe(fake.app, json{{"target", c.target}, {"baseUrl", base}}).get();
    // Even an unreachable server gives ok: not reachable is an answer, not a failed command.
    EXPECT_TRUE(got.ok);
    std::string want = c.models.empty()
                           ? unreachable(base)
                           : R"({"reachable":true,"models":)" + c.models + R"(,"url":)" + json(base).dump() + "}";
    EXPECT_EQ(got.body, want);
    EXPECT_EQ(server.request(), request_for(c.path, "127.0.0.1:" + std::to_string(server.port())));
    // After every reply the probe must close its end, which the server waits for after shutting
    // down its own sending side.
    EXPECT_TRUE(server.wait_client_closed());
  }
}

TEST(Probe, IPv6LoopbackKeepsItsBrackets) {
  FakeServer server(FakeServer::Mode::reply, http("200 OK", ollama_tags), "::1");
  // Where the loopback has no IPv6, binding ::1 fails and the test is skipped rather than failed.
  if (!server.listening()) GTEST_SKIP() << "no IPv6 loopback here";
  FakeApp fake;
  std::string base = "http://[::1]:" + std::to_string(server.port());
  Answer got = call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", base}}).get();
  // The url in the answer keeps the brackets, and so does the Host header, as [::1]:port.
  EXPECT_EQ(got.body, R"({"reachable":true,"models":["llama3.1:8b","qwen2.5:7b"],"url":")" + base + "\"}");
  EXPECT_EQ(server.request(), request_for("/api/tags", "[::1]:" + std::to_string(server.port())));
}

// The defaults name fixed ports; the cases run where those ports are free.
TEST(Probe, DefaultAddressesAndTheSchemesDefaultPortGoToTheKindsPort) {
  struct Case {
    const char* target;
    std::optional<std::string> base;
    std::uint16_t port;
    std::string path;
  };
  // The same defaults as in the plan table, now confirmed against a server listening on the kind's
  // fixed port.
  const Case cases[] = {
      {"lmstudio", std::nullopt, 1234, "/v1/models"},
      {"ollama", std::nullopt, 11434, "/api/tags"},
      {"ollama", "http://localhost:80", 11434, "/api/tags"},
      {"lmstudio", "localhost:9999", 1234, "/v1/models"},
  };
  // The probe tries only the first address of "localhost"; the fake listens on IPv4.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The first result decides which family the probe tries; the service "1" is just a port for the
  // lookup.
  ASSERT_EQ(::getaddrinfo("localhost", "1", &hints, &found), 0);
  bool ipv4_first = found && found->ai_family == AF_INET;
  ::freeaddrinfo(found);
  if (!ipv4_first) GTEST_SKIP() << "localhost does not resolve to IPv4 first here";
  FakeApp fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.base.value_or("<none>"));
    // The list format follows the port: LM Studio's for 1234, Ollama's otherwise.
    FakeServer server(FakeServer::Mode::reply, http("200 OK", c.port == 1234 ? lmstudio_models : ollama_tags),
                      "127.0.0.1", c.port);
    // Binding fails when something else holds the fixed port, and then that case is skipped with a
    // note rather than failed.
    if (!server.listening()) {
      std::printf("port %u is taken; case skipped\n", c.port);
      continue;
    }
    json args{{"target", c.target}};
    if (c.base) args["baseUrl"] = *c.base;
    Answer got = call_probe(fake.app, args).get();
    std::string url = c.base.value_or("http://localhost:" + std::to_string(c.port));
    EXPECT_NE(got.body.find(R"({"reachable":true,"models":[")"), std::string::npos) << got.body;
    EXPECT_NE(got.body.find(R"("url":)" + json(url).dump() + "}"), std::string::npos) << got.body;
    // The Host header carries the name localhost, not the address that name resolved to.
    EXPECT_EQ(server.request(), request_for(c.path, "localhost:" + std::to_string(c.port)));
  }
}

TEST(Probe, UnparsableAddressesAnswerAtOnceWithoutAConnection) {
  FakeApp fake;
  // None of these yields a target, so the answer comes at once with the given text as its url. The
  // space in "local host" is enough to reject it.
  for (const char* base : {"", "127.0.0.1:1234", "http://[::1", "http://local host:1234"}) {
    SCOPED_TRACE(base);
    Answer got = call_probe(fake.app, json{{"target", "lmstudio"}, {"baseUrl", base}}).get();
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.body, unreachable(base));
  }
  // A null baseUrl means none: the default address.
  Answer got = call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", nullptr}}).get();
  EXPECT_NE(got.body.find(R"("url":"http://localhost:11434")"), std::string::npos) << got.body;
}

// Five kinds of failing server are probed at once. Each must answer not reachable, and each fake
// server must see exactly one connection that the probe later closes.
TEST(Probe, HostileOrAbsentServersAnswerNotReachableAndLeaveNoSocketOpen) {
  // Several probes at once, as the settings screen makes them.
  FakeApp fake(FakeBackend::Options{4, 8});
  FakeServer silent(FakeServer::Mode::silent, "");
  FakeServer keep_open(FakeServer::Mode::keep_open, http("200 OK", ollama_tags));
  FakeServer endless(FakeServer::Mode::endless, "HTTP/1.0 200 OK\r\n\r\n{\"models\":[{\"name\":\"a\"}]");
  // A port with nothing listening: bound once, then released.
  std::uint16_t refused_port = 0;
  {
    FakeServer gone(FakeServer::Mode::silent, "");
    // When this server goes out of scope its listener is closed, so nothing listens on the port it
    // had.
    refused_port = gone.port();
  }
  std::string refused = "http://127.0.0.1:" + std::to_string(refused_port);
  // A listener whose accept queue is full: the kernel drops further connection
  // requests, so the connect neither succeeds nor fails until its time limit.
  int full_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in full_addr{};
  full_addr.sin_family = AF_INET;
  full_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t full_len = sizeof full_addr;
  ASSERT_EQ(::bind(full_fd, reinterpret_cast<sockaddr*>(&full_addr), full_len), 0);
  ASSERT_EQ(::listen(full_fd, 0), 0);
  ::getsockname(full_fd, reinterpret_cast<sockaddr*>(&full_addr), &full_len);
  std::vector<int> queued;
  // Three connects that are never accepted fill the queue. They stay open until the end of the
  // test so the queue is still full while the probe runs.
  for (int i = 0; i < 3; ++i) {
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    (void)::connect(queued.back(), reinterpret_cast<sockaddr*>(&full_addr), full_len);
  }
  std::string full = "http://127.0.0.1:" + std::to_string(ntohs(full_addr.sin_port));
  struct Pending {
    std::string url;
    std::future<Answer> answer;
  };
  std::vector<Pending> pending;
  // All five probes start before any answer is awaited, so their time limits run side by side.
  for (const auto* server : {&silent, &keep_open, &endless})
    pending.push_back({server->base(), call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", server->base()}})});
  for (const auto& url : {refused, full})
    pending.push_back({url, call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", url}})});
  for (auto& p : pending) {
    SCOPED_TRACE(p.url);
    Answer got = p.answer.get();
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.body, unreachable(p.url));
  }
  for (auto* server : {&silent, &keep_open, &endless}) {
    SCOPED_TRACE(server->base());
    // Exactly one connection per server shows that the probe does not retry after a failure.
    EXPECT_EQ(server->connections(), 1);
    EXPECT_TRUE(server->wait_client_closed());
  }
  for (int fd : queued) ::close(fd);
  ::close(full_fd);
}

// Six probes stuck on silent servers must not hold up a seventh aimed at a server that answers.
TEST(Probe, SilentServersDelayNoOtherProbe) {
  // More silent servers than the run time has threads for blocking work.
  FakeApp fake(FakeBackend::Options{2, 1});
  std::vector<std::unique_ptr<FakeServer>> silent;
  std::vector<std::future<Answer>> waiting;
  for (int i = 0; i < 6; ++i) {
    silent.push_back(std::make_unique<FakeServer>(FakeServer::Mode::silent, ""));
    waiting.push_back(call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", silent.back()->base()}}));
  }
  // Waiting until every silent server holds a whole request shows that all six probes are
  // connected and blocked on reading before the good probe starts.
  for (auto& s : silent) ASSERT_TRUE(s->wait_request());
  FakeServer good(FakeServer::Mode::reply, http("200 OK", ollama_tags));
  // This get() returning at all, while all six are stuck, shows the good probe did not queue
  // behind them.
  Answer got = call_probe(fake.app, json{{"target", "ollama"}, {"baseUrl", good.base()}}).get();
  EXPECT_NE(got.body.find(R"("models":["llama3.1:8b","qwen2.5:7b"])"), std::string::npos) << got.body;
  // Answered while every silent one is still waiting within its own limits.
  for (auto& w : waiting) EXPECT_EQ(w.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Each get() now blocks until that probe's own time limit runs out, and every answer must begin
  // with reachable false.
  for (auto& w : waiting) EXPECT_EQ(w.get().body.find(R"({"reachable":false)"), 0u);
}

TEST(Probe, WholeRequestIsBoundedAgainstATrickle) {
  // A byte every 100 ms never trips the 3 s per-read limit; the overall limit ends it.
  FakeServer trickle(FakeServer::Mode::trickle, http("200 OK", ollama_tags));
  HttpLimits limits;
  // A total of 1.5 s ends the request long before the trickle's 4 s of bytes would finish, and the
  // error text names the overall limit.
  limits.total = std::chrono::milliseconds(1500);
  auto got = http_get_local("127.0.0.1", trickle.port(), "/api/tags", limits);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "the request took too long");
  // After giving up, the client must also close the connection rather than leave it open.
  EXPECT_TRUE(trickle.wait_client_closed());
}

TEST(Probe, ReplySizeIsBounded) {
  std::string body = R"({"models":[{"name":")" + std::string(4000, 'x') + R"("}]})";
  FakeServer fits(FakeServer::Mode::reply, http("200 OK", body));
  // There are two servers because each accepts only one connection.
  FakeServer too_big(FakeServer::Mode::reply, http("200 OK", body));
  HttpLimits limits;
  // The limit is the whole raw reply, headers included, so exactly that many bytes fit, and one
  // byte less must fail on the same reply.
  limits.max_reply = http("200 OK", body).size();
  auto ok = http_get_local("127.0.0.1", fits.port(), "/api/tags", limits);
  ASSERT_TRUE(ok.ok()) << ok.error();
  // What comes back is only the body, with the status line and headers removed.
  EXPECT_EQ(*ok, body);
  limits.max_reply -= 1;
  auto big = http_get_local("127.0.0.1", too_big.port(), "/api/tags", limits);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "the reply is too large");
  // Over the limit, the client must close instead of reading on.
  EXPECT_TRUE(too_big.wait_client_closed());
}

TEST(Probe, ModelMembersAreReadOnlyFromObjectsWithStrings) {
  // Keys are matched exactly and values must be strings, so of the five entries only the first
  // yields a name and an id.
  auto list = json::parse(R"([{"name":"n","id":"i"},{"name":1,"id":null},["name"],"id",{"ID":"x","Name":"y"}])");
  EXPECT_EQ(collect_model_names(list), std::vector<std::string>{"n"});
  EXPECT_EQ(collect_model_ids(list), std::vector<std::string>{"i"});
  EXPECT_EQ(model_name_of(json::parse(R"({"name":"m"})")), "m");
  // Each reader looks only at its own key: an object with a name but no id yields no id.
  EXPECT_EQ(model_id_of(json::parse(R"({"name":"m"})")), std::nullopt);
}

}  // namespace
}  // namespace tolvo
