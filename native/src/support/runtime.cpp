#include "support/runtime.h"

#include <cstdio>
#include <exception>

namespace tolvo {

Runtime::Runtime(unsigned workers, unsigned blocking)
    : guard_(io_.get_executor()), blocking_(blocking == 0 ? 1 : blocking) {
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

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  blocking_.stop();
  blocking_.join();
}

}  // namespace tolvo
