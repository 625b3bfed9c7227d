/*
 * Implements the command call, the per-type state store and the application handle's asynchronous
 * methods. Invoke keeps to one answer: finish clears the stored callback before running it, and a
 * call that is destroyed or overwritten unanswered is rejected. The handle forwards to the
 * backend, and its awaitable methods adapt the backend's callbacks through await_callback, which
 * posts the first answer to the awaiting task's executor and drops any later one. label_matches is
 * a glob whose only wildcard is '*'.
 */
#include "framework/app.h"

#include "framework/context.h"

#include <cstdio>
#include <cstdlib>

namespace tolvo {

Invoke::Invoke(std::string command, std::optional<json> payload, std::string window_label, Answer answer)
    : command_(std::move(command)),
      payload_(std::move(payload)),
      window_label_(std::move(window_label)),
      answer_(std::move(answer)) {}

Invoke& Invoke::operator=(Invoke&& o) noexcept {
  if (this != &o) {
    // Assigning over an unanswered call rejects it first, so its page promise still settles.
    if (answer_) finish(false, "command " + command_ + " was dropped without an answer");
    command_ = std::move(o.command_);
    payload_ = std::move(o.payload_);
    window_label_ = std::move(o.window_label_);
    // Leaves the source's answer null so that its destructor does not reject the call that moved
    // here.
    answer_ = std::exchange(o.answer_, nullptr);
    answer_at_once_ = o.answer_at_once_;
  }
  return *this;
}

Invoke::~Invoke() {
  if (answer_) finish(false, "command " + command_ + " was dropped without an answer");
}

void Invoke::finish(bool ok, std::string body) {
  if (!answer_) return;
  // The answer is moved out and cleared before it runs, so a re-entrant resolve or reject finds
  // nothing left to answer.
  auto a = std::move(answer_);
  answer_ = nullptr;
  a(ok, std::move(body));
}

// Compact text; invalid UTF-8 inside strings is replaced instead of throwing.
void Invoke::resolve(const json& value) { finish(true, value.dump(-1, ' ', false, json::error_handler_t::replace)); }
void Invoke::resolve(const ordered_json& value) {
  finish(true, value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}
void Invoke::reject(const std::string& text) { finish(false, text); }

void StateStore::put(std::type_index t, std::shared_ptr<void> v, const char* name) {
  std::lock_guard g(m_);
  // emplace never overwrites; a second put for the same type aborts the process, naming the type.
  if (!values_.emplace(t, std::move(v)).second) {
    std::fprintf(stderr, "state for type %s is already managed\n", name);
    std::abort();
  }
}

std::shared_ptr<void> StateStore::get(std::type_index t) const {
  std::lock_guard g(m_);
  auto it = values_.find(t);
  return it == values_.end() ? nullptr : it->second;
}

void App::emit(const std::string& event, const json& payload) const {
  backend_->emit(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
}

namespace {
// Resumes an awaiting task from a callback that may run on any thread. With on_cancel,
// the wait is cancellable: a cancellation resumes the task at once with that value, and
// the callback's later answer is dropped.
template <class T, class Start>
asio::awaitable<T> await_callback(Start start, std::optional<T> on_cancel = std::nullopt) {
  // Named, not a temporary inside co_await: g++ 12 destroys such a temporary twice.
  auto init = [start = std::move(start), on_cancel = std::move(on_cancel)](auto handler) mutable {
    using Handler = decltype(handler);
    struct Pending {
      std::mutex m;
      std::optional<Handler> handler;
    };
    auto ex = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto pending = std::make_shared<Pending>();
    pending->handler.emplace(std::move(handler));
    // May run on any thread and twice (the answer and a cancellation); the mutex lets only the
    // first take the handler, which then runs posted on its own executor.
    auto finish = [pending, ex](T v) {
      std::optional<Handler> h;
      {
        std::lock_guard g(pending->m);
        if (!pending->handler) return;  // answered already
        h.emplace(std::move(*pending->handler));
        pending->handler.reset();
      }
      asio::post(ex, [h = std::move(*h), v = std::move(v)]() mutable { h(std::move(v)); });
    };
    // Only with a cancel value and a connected slot; otherwise the wait ends only when the backend
    // answers.
    if (on_cancel && slot.is_connected())
      slot.assign([finish, v = std::move(*on_cancel)](asio::cancellation_type) mutable { finish(std::move(v)); });
    start(finish);
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(T)>(std::move(init), asio::use_awaitable);
}
}  // namespace

asio::awaitable<Result<std::vector<StoreCookie>>> App::window_cookies(std::string label) const {
  using Cookies = Result<std::vector<StoreCookie>>;
  auto backend = backend_;
  auto start = [backend, label = std::move(label)](auto done) {
    backend->window_cookies(label, [done](Cookies r) mutable { done(std::move(r)); });
  };
  // A cancellation resumes the task with this failure, and the store's later answer is dropped.
  co_return co_await await_callback<Cookies>(std::move(start), Cookies(fail("the cookie read was cancelled")));
}

asio::awaitable<Result<void>> App::forget_outside_data() const {
  auto backend = backend_;
  auto start = [backend](auto done) {
    backend->forget_outside_data([done](Result<void> r) mutable { done(std::move(r)); });
  };
  co_return co_await await_callback<Result<void>>(std::move(start));
}

asio::awaitable<void> App::wait_window_gone(const std::string& label) const {
  auto backend = backend_;
  // The backend's callback carries no value, so it completes the wait with Unit.
  auto start = [backend, label](auto done) { backend->when_window_gone(label, [done]() mutable { done(Unit{}); }); };
  co_await await_callback<Unit>(std::move(start));
}

asio::awaitable<Result<void>> App::open_page_window(PageWindow spec, NavigationHook hook) const {
  auto backend = backend_;
  auto start = [backend, spec = std::move(spec), hook = std::move(hook)](auto done) mutable {
    backend->open_page_window(std::move(spec), std::move(hook), [done](Result<void> r) mutable { done(std::move(r)); });
  };
  co_return co_await await_callback<Result<void>>(std::move(start));
}

// '*' matches any run of characters, the empty one included. Trace "auth-*" against "auth-42":
// five literals match, '*' records star=5 and mark=5, then each digit fails against the end of the
// pattern and backtracks, so the star absorbs "42" and the result is true.
bool label_matches(const std::string& pattern, const std::string& label) {
  // Iterative glob with a single kind of wildcard.
  size_t p = 0, l = 0, star = std::string::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string::npos) {
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The loop above lets trailing stars match nothing, so "main*" matches "main".
  return p == pattern.size();
}

}  // namespace tolvo
