/*
 * Collects facilities, the command handler and the start-up hook into pending backend parts, and
 * on build hands them, the shared state store and the context to a new GtkBackend. The state store
 * exists from construction on, so states registered through app() before the build reach the
 * backend. create_context_on_thread runs a context builder on a fresh pthread with a chosen stack
 * size and joins it before returning the result. run_event_loop then drives the built backend
 * until the application ends.
 */
#include "framework/builder.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "framework/gtk/gtk_backend.h"

namespace tolvo {

void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

struct Built {
  std::shared_ptr<GtkBackend> backend;
};

struct AppBuilder::Impl {
  std::shared_ptr<StateStore> states = std::make_shared<StateStore>();
  App handle{nullptr, states};  // for registering states only, until the build
  GtkBackend::Parts parts;
};

AppBuilder::AppBuilder() : impl_(std::make_unique<Impl>()) {}
AppBuilder::~AppBuilder() = default;
App& AppBuilder::app() { return impl_->handle; }

AppBuilder& AppBuilder::add_plugin(Facility f) {
  impl_->parts.facilities.push_back(std::move(f));
  return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler h) {
  impl_->parts.commands = std::move(h);
  return *this;
}
AppBuilder& AppBuilder::setup(std::function<void(const App&)> hook) {
  impl_->parts.on_ready = std::move(hook);
  return *this;
}

// Refuses a context without embedded files or without a page origin before anything is moved.
// After that the parts are moved into the backend, so a second build would start from emptied
// parts.
Result<std::shared_ptr<Built>> AppBuilder::build(Context ctx) {
  if (!ctx.files) return fail("the context has no embedded files");
  auto origin = page_origin_of(ctx);
  if (!origin) return fail(origin.error());
  impl_->parts.origin = std::move(*origin);
  auto backend = std::make_shared<GtkBackend>(std::move(ctx), std::move(impl_->parts), impl_->states);
  return std::make_shared<Built>(Built{std::move(backend)});
}

int run_event_loop(const std::shared_ptr<Built>& built) { return built->backend->run(); }

namespace {
struct ThreadJob {
  std::function<Result<Context>()> fn;
  std::optional<Result<Context>> out;
};
void* context_thread(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  job->out.emplace(job->fn());
  return nullptr;
}
}  // namespace

Result<Context> create_context_on_thread(size_t stack_bytes, const char* thread_name,
                                         std::function<Result<Context>()> builder) {
  ThreadJob job{std::move(builder), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t t;
  int rc = pthread_create(&t, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fatal_stop(std::string("unable to create thread with 8MiB stack: Os { code: ") + std::to_string(rc) +
               ", message: \"" + std::strerror(rc) + "\" }");
  // Linux thread names hold at most 15 characters plus the terminator, so longer names are cut
  // rather than rejected.
  pthread_setname_np(t, std::string(thread_name).substr(0, 15).c_str());
  // Joining before reading job.out keeps the job on this stack valid for the whole run and makes
  // the result's emplace visible here.
  pthread_join(t, nullptr);
  return std::move(*job.out);
}

}  // namespace tolvo
