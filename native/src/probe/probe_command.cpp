#include "probe/probe_command.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "support/json.h"
#include "support/url.h"

namespace tolvo {

namespace {

using Clock = std::chrono::steady_clock;

ordered_json not_reachable(const std::string& url) {
  ordered_json reply;
  reply["reachable"] = false;
  reply["models"] = ordered_json::array();
  reply["url"] = url;
  return reply;
}

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::string system_error(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// Waits for the socket to become ready; a failure text when it does not in time. Each
// wait lasts the step's own limit, cut to what the whole request has left.
std::optional<std::string> wait_ready(int fd, short events, std::chrono::milliseconds step, Clock::time_point deadline,
                                      const char* what) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::string("the request took too long");
    bool cut = left < step;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min(step, left).count()));
    if (n > 0) return std::nullopt;
    if (n == 0) return cut ? std::string("the request took too long") : std::string(what) + " timed out";
    if (errno != EINTR) return system_error("poll", errno);
  }
}

}  // namespace

std::string model_list_request(const std::string& host, std::uint16_t port, const std::string& path) {
  return "GET " + path + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
         "\r\nUser-Agent: Tolvo\r\nConnection: close\r\nAccept: application/json\r\n\r\n";
}

Result<std::string> http_get_local(const std::string& host, std::uint16_t port, const std::string& path,
                                   const HttpLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.total;

  // A bracketed IPv6 literal is used as it stands; anything else may need resolving.
  std::string name = host;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
    hints.ai_family = AF_INET6;
    hints.ai_flags |= AI_NUMERICHOST;
  }
  if (name.find('\0') != std::string::npos) return fail("invalid host name");
  std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return fail(rc == EAI_SYSTEM ? system_error("getaddrinfo", errno) : ::gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  if (!found) return fail("could not resolve address");
  const addrinfo& first = *found;  // the others are not tried

  Socket sock;
  sock.fd = ::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, first.ai_protocol);
  if (sock.fd < 0) return fail(system_error("socket", errno));
  if (::connect(sock.fd, first.ai_addr, first.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(system_error("connect", errno));
    if (auto err = wait_ready(sock.fd, POLLOUT, limits.connect, deadline, "connect")) return fail(*err);
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return fail(system_error("connect", errno));
    if (so_error != 0) return fail(system_error("connect", so_error));
  }

  const std::string request = model_list_request(host, port, path);
  std::size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto err = wait_ready(sock.fd, POLLOUT, limits.read, deadline, "write")) return fail(*err);
    } else {
      return fail(system_error("write", errno));
    }
  }

  // Until the server closes: each read waits at most limits.read, the whole request
  // at most limits.total, and the reply may not outgrow limits.max_reply.
  std::string reply;
  char buf[16384];
  for (;;) {
    if (auto err = wait_ready(sock.fd, POLLIN, limits.read, deadline, "read")) return fail(*err);
    ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fail(system_error("read", errno));
    }
    if (reply.size() + static_cast<std::size_t>(n) > limits.max_reply) return fail("the reply is too large");
    reply.append(buf, static_cast<std::size_t>(n));
  }

  std::string text = to_valid_utf8(reply);
  std::size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return std::string();
  return text.substr(blank + 4);
}

std::optional<std::string> model_name_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("name");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> model_id_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("id");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {
std::vector<std::string> collect(const json& list, std::optional<std::string> (*of)(const json&)) {
  std::vector<std::string> out;
  for (const auto& element : list)
    if (auto text = of(element)) out.push_back(std::move(*text));
  return out;
}
}  // namespace

std::vector<std::string> collect_model_names(const json& list) { return collect(list, model_name_of); }
std::vector<std::string> collect_model_ids(const json& list) { return collect(list, model_id_of); }

ordered_json evaluate_model_list(const std::string& body, bool ollama, const std::string& url) {
  auto doc = parse_json(body);
  if (!doc || !doc->is_object()) return not_reachable(url);
  auto member = doc->find(ollama ? "models" : "data");
  if (member == doc->end() || !member->is_array()) return not_reachable(url);
  std::vector<std::string> models = ollama ? collect_model_names(*member) : collect_model_ids(*member);
  if (models.empty()) return not_reachable(url);
  ordered_json reply;
  reply["reachable"] = true;
  reply["models"] = models;
  reply["url"] = url;
  return reply;
}

ProbePlan plan_probe(const ProbeArgs& args) {
  ProbePlan plan;
  plan.ollama = args.target == "ollama";
  plan.url = args.baseUrl ? *args.baseUrl : (plan.ollama ? "http://localhost:11434" : "http://localhost:1234");
  auto url = parse_url(plan.url);
  if (!url) return plan;
  UrlParts parts = url_parts(*url);
  ProbeTarget target;
  // No host name (also the empty host of a file: URL) means this machine.
  target.host = parts.host && !parts.host->empty() ? *parts.host : "localhost";
  // The parser drops a port that is its scheme's default, so that falls back too.
  target.port = url->raw_port().value_or(plan.ollama ? 11434 : 1234);
  target.path = plan.ollama ? "/api/tags" : "/v1/models";
  plan.target = std::move(target);
  return plan;
}

asio::awaitable<Result<ordered_json>> probe_local_models(App app, ProbeArgs args) {
  ProbePlan plan = plan_probe(args);
  if (!plan.target) co_return not_reachable(plan.url);
  // On a thread of its own: this task's worker is free while the request runs, and a
  // silent or trickling server delays no other probe (each ends within its limits).
  // The job is a named local: g++ 12 destroys a lambda temporary inside a co_await
  // expression twice when its captures have destructors.
  auto job = [target = *plan.target]() -> Result<std::string> {
    return http_get_local(target.host, target.port, target.path);
  };
  auto body = co_await app.runtime().run_on_own_thread(std::move(job), max_parallel_probes);
  if (!body) co_return fail("the model probe failed (too many at once, or out of memory)");
  if (!*body) co_return not_reachable(plan.url);
  co_return evaluate_model_list(body->value(), plan.ollama, plan.url);
}

}  // namespace tolvo
