// A FIFO asynchronous mutex for coroutines: a waiter suspends (its worker thread goes
// on serving other tasks) and waiters get the lock in the order in which they asked.
#pragma once

#include <boost/asio.hpp>
#include <deque>
#include <mutex>
#include <utility>

namespace tolvo {

namespace asio = boost::asio;

class AsyncMutex;

// Holding one of these holds the lock; it unlocks when destroyed.
class [[nodiscard]] AsyncLock {
 public:
  AsyncLock() = default;
  explicit AsyncLock(AsyncMutex* m) : m_(m) {}
  AsyncLock(AsyncLock&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  AsyncLock& operator=(AsyncLock&& o) noexcept {
    if (this != &o) {
      release();
      m_ = std::exchange(o.m_, nullptr);
    }
    return *this;
  }
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;
  ~AsyncLock() { release(); }
  bool owns() const { return m_ != nullptr; }
  void release();

 private:
  AsyncMutex* m_ = nullptr;
};

class AsyncMutex {
 public:
  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Resumes the caller holding the lock.
  asio::awaitable<AsyncLock> lock() {
    auto ex = co_await asio::this_coro::executor;
    // Named, not a temporary inside co_await: g++ 12 destroys such a temporary twice.
    auto init = [this, ex](auto handler) {
      std::unique_lock g(m_);
      if (!locked_) {
        locked_ = true;
        g.unlock();
        asio::post(ex, std::move(handler));
        return;
      }
      waiters_.push_back(Waiter{ex, asio::any_completion_handler<void()>(std::move(handler))});
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(init), asio::use_awaitable);
    co_return AsyncLock(this);
  }

  // The lock when it is free (and so nobody waits for it), else a lock that owns nothing.
  AsyncLock try_lock() {
    std::lock_guard g(m_);
    if (locked_) return AsyncLock();
    locked_ = true;
    return AsyncLock(this);
  }

  // True while someone holds the lock (for tests and assertions only).
  bool locked() const {
    std::lock_guard g(m_);
    return locked_;
  }

 private:
  friend class AsyncLock;
  struct Waiter {
    asio::any_io_executor ex;
    asio::any_completion_handler<void()> handler;
  };

  void unlock() {
    std::unique_lock g(m_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes straight to the oldest waiter: nobody can slip in between.
    Waiter w = std::move(waiters_.front());
    waiters_.pop_front();
    g.unlock();
    asio::post(w.ex, std::move(w.handler));
  }

  mutable std::mutex m_;
  bool locked_ = false;
  std::deque<Waiter> waiters_;
};

inline void AsyncLock::release() {
  if (m_) std::exchange(m_, nullptr)->unlock();
}

}  // namespace tolvo
