// The asynchronous run time: an Asio worker pool for tasks (commands, agent readers)
// and a separate pool for blocking work. Tasks are C++20 coroutines; an exception that
// escapes a spawned task is written as one line on standard error, never lost.
#pragma once

#include <boost/asio.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tolvo {

namespace asio = boost::asio;

class Runtime {
 public:
  // workers: threads serving tasks; blocking: threads for blocking work.
  Runtime(unsigned workers, unsigned blocking);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }

  // Starts a detached task; `what` names it in the line written if it throws.
  void spawn(asio::awaitable<void> task, std::string what);

  // Runs fn on the blocking pool and resumes the awaiting task with its result.
  template <class F>
  auto run_blocking(F fn) -> asio::awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    // Named, not a temporary inside co_await: g++ 12 destroys such a temporary twice.
    auto task = [f = std::move(fn)]() mutable -> asio::awaitable<R> {
      if constexpr (std::is_void_v<R>) {
        f();
        co_return;
      } else {
        co_return f();
      }
    };
    co_return co_await asio::co_spawn(blocking_.get_executor(), std::move(task), asio::use_awaitable);
  }

  // Posts fn to the blocking pool, detached.
  void post_blocking(std::function<void()> fn);

  // Runs fn on a thread of its own, for blocking work that must not wait behind other
  // work (each bounded by its own limits), at most `limit` at once: none when that many
  // are running, or when fn throws. stop() waits for them.
  template <class F>
  auto run_on_own_thread(F fn, int limit) -> asio::awaitable<std::optional<std::invoke_result_t<F>>> {
    using R = std::invoke_result_t<F>;
    if (!own_threads_->enter(limit)) co_return std::nullopt;
    auto ex = co_await asio::this_coro::executor;
    auto start = [f = std::move(fn), ex, own = own_threads_](auto handler) mutable {
      std::thread([f = std::move(f), ex, own, h = std::move(handler)]() mutable {
        std::optional<R> r;
        try {
          r.emplace(f());
        } catch (...) {
        }
        asio::post(ex, [h = std::move(h), r = std::move(r)]() mutable { std::move(h)(std::move(r)); });
        own->leave();
      }).detach();
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<R>)>(std::move(start),
                                                                                                   asio::use_awaitable);
  }

  void stop();

 private:
  struct OwnThreads {
    bool enter(int limit);
    void leave();
    void wait_all();
    std::mutex m;
    std::condition_variable cv;
    int live = 0;
  };

  std::shared_ptr<OwnThreads> own_threads_ = std::make_shared<OwnThreads>();
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvo
