/*
 * Builds and tears down the run time: the constructor starts the worker threads on io_, and the
 * work guard keeps them running while no task is queued. spawn reports any exception that escapes
 * a task on standard error. stop waits for own-thread work first, then drains the workers and the
 * blocking pool.
 */
#include "support/runtime.h"

#include <cstdio>
#include <exception>

namespace tolvo {

Runtime::Runtime(unsigned workers, unsigned blocking)
    : guard_(io_.get_executor()), blocking_(blocking == 0 ? 1 : blocking) {
  // Zero is raised to one in both pools, so tasks and blocking work always have a thread.
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(asio::awaitable<void> task, std::string what) {
  asio::co_spawn(io_, std::move(task), [what = std::move(what)](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "task %s failed: %s\n", what.c_str(), ex.what());
    } catch (...) {
      std::fprintf(stderr, "task %s failed\n", what.c_str());
    }
  });
}

void Runtime::post_blocking(std::function<void()> fn) { asio::post(blocking_, std::move(fn)); }

bool Runtime::OwnThreads::enter(int limit) {
  std::lock_guard g(m);
  if (live >= limit) return false;
  ++live;
  return true;
}

void Runtime::OwnThreads::leave() {
  std::lock_guard g(m);
  --live;
  cv.notify_all();
}

void Runtime::OwnThreads::wait_all() {
  std::unique_lock g(m);
  cv.wait(g, [this] { return live == 0; });
}

void Runtime::stop() {
  own_threads_->wait_all();  // their answers go to io_, which must still exist
  // Dropping the guard lets io_.run() return once work runs out; threads_ is cleared, so a later
  // call joins nothing.
  guard_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}

}  // namespace tolvo
