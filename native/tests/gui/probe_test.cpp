// The local model probe called from the page through the real bridge, against a
// model server on the loopback address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "harness.h"

using tolvo::json;

namespace {

TEST(Probe, PageGetsTheModelsOfALocalServer) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  timeval limit{10, 0};  // a probe that never connects must not hang the test at accept
  ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string port = std::to_string(ntohs(addr.sin_port));

  std::string request;
  std::thread server([&] {
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
        R"({"data":[{"id":"qwen2.5-7b-instruct","object":"model"},{"id":"gemma-2-9b","object":"model"}],"object":"list"})";
    (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(c);
  });

  std::string base = "http://127.0.0.1:" + port + "/v1";
  // As text, so the reply's member order is seen as the page sees it.
  auto got = gui::eval_json("main",
                            "try { return JSON.stringify(await window.tolvo.invoke('probe_local_models', "
                            "{ args: { target: 'lmstudio', baseUrl: " +
                                json(base).dump() + " } })); } catch (e) { return 'error: ' + e.message; }");
  server.join();
  ::close(listener);
  EXPECT_EQ(got, R"({"reachable":true,"models":["qwen2.5-7b-instruct","gemma-2-9b"],"url":")" + base + "\"}");
  EXPECT_EQ(request, "GET /v1/models HTTP/1.0\r\nHost: 127.0.0.1:" + port +
                         "\r\nUser-Agent: Tolvo\r\nConnection: close\r\nAccept: application/json\r\n\r\n");
}

}  // namespace
