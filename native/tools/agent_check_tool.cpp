// Starts the agent of a built or installed program as the program itself does, and checks
// that it answers: agent_check RESOURCE_DIR (the folder holding sidecar/, for an install
// PREFIX/lib/tolvo) asks it to pause and prints the runtime it ran on and its first event.
// Exit status 0 once the agent has answered with its pause event.
#include <cstdio>
#include <future>
#include <string>

#include "agent/sidecar_launcher.h"
#include "agent/sidecar_protocol.h"
#include "support/json.h"
#include "support/line_reader.h"

namespace {

tolvo::asio::awaitable<tolvo::Result<std::string>> first_event(std::string resource_dir) {
  auto launch = tolvo::locate_sidecar(resource_dir, tolvo::SidecarLookup::from_environment());
  if (!launch) co_return tolvo::fail(launch.error());
  std::printf("runtime: %s\n", launch->program.c_str());
  auto agent = co_await tolvo::spawn_sidecar_with(resource_dir, tolvo::SidecarLookup::from_environment());
  if (!agent) co_return tolvo::fail(agent.error());
  auto out = agent->child.take_stdout();
  if (!out) co_return tolvo::fail("the agent has no standard output");
  if (auto w = co_await agent->stdin.write_all(tolvo::pause_line, tolvo::pause_write_limit); !w)
    co_return tolvo::fail("writing to the agent: " + w.error());
  tolvo::LineReader reader(std::move(*out));
  auto line = co_await reader.next_line();
  // Its answer is all that is asked of it.
  (void)agent->child.kill();
  (void)co_await agent->child.wait();
  if (!line) co_return tolvo::fail("the agent ended without an event");
  co_return *line;
}

tolvo::asio::awaitable<void> check(std::string resource_dir, std::promise<tolvo::Result<std::string>>* done) {
  done->set_value(co_await first_event(std::move(resource_dir)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: agent_check RESOURCE_DIR\n");
    return 2;
  }
  tolvo::Runtime rt(2, 2);
  std::promise<tolvo::Result<std::string>> done;
  rt.spawn(check(argv[1], &done), "agent check");
  auto result = done.get_future().get();
  rt.stop();
  if (!result) {
    std::fprintf(stderr, "agent_check: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("event: %s\n", result->c_str());
  auto event = tolvo::parse_json(*result);
  return event && event->is_object() && event->value("message", "") == "Пауза" ? 0 : 1;
}
