// The application handle that every subsystem uses to reach the web-view framework:
// events to the page, windows by label, the per-type state store, paths and the run
// time. It is small, copyable and thread-safe. Subsystems include this header only;
// the GTK/WebKit implementation and the tests' fake both implement AppBackend.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/result.h"
#include "support/runtime.h"

namespace tolvo {

using json = nlohmann::json;                  // keys in ascending byte order
using ordered_json = nlohmann::ordered_json;  // keys in insertion order

// One call of an application command from a page. Whoever holds it answers it once;
// a call dropped without an answer is rejected, so the page's promise never hangs.
class Invoke {
 public:
  using Answer = std::function<void(bool ok, std::string body)>;  // body: JSON text or error text
  Invoke() = default;
  Invoke(std::string command, std::optional<json> payload, std::string window_label, Answer answer);
  Invoke(Invoke&& o) noexcept
      : command_(std::move(o.command_)),
        payload_(std::move(o.payload_)),
        window_label_(std::move(o.window_label_)),
        answer_(std::exchange(o.answer_, nullptr)),
        answer_at_once_(o.answer_at_once_) {}
  Invoke& operator=(Invoke&&) noexcept;
  Invoke(const Invoke&) = delete;
  Invoke& operator=(const Invoke&) = delete;
  ~Invoke();

  const std::string& command() const { return command_; }
  const std::string& window_label() const { return window_label_; }
  // Absent when the page sent raw bytes instead of JSON.
  const std::optional<json>& payload() const { return payload_; }

  void resolve(const json& value);
  void resolve(const ordered_json& value);
  void reject(const std::string& text);
  bool answered() const { return !answer_; }

  // Set by whoever made the call on a thread where answering before the handler returns
  // costs nothing (the page bridge, on the main thread): a command that only reads
  // shared state may then answer at once instead of on the worker pool.
  void allow_answer_at_once() { answer_at_once_ = true; }
  bool may_answer_at_once() const { return answer_at_once_; }

 private:
  void finish(bool ok, std::string body);
  std::string command_;
  std::optional<json> payload_;
  std::string window_label_;
  Answer answer_;
  bool answer_at_once_ = false;
};

// What a sign-in window needs: an external page with a hook on every navigation.
struct PageWindow {
  std::string label;
  std::string url;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  std::string user_agent;              // empty: the web view's own
  std::vector<std::string> languages;  // for every outside page; empty: the system's
};

// Called on the main thread before every navigation of the window's web view
// (frames included) with the requested URL; true lets it proceed.
using NavigationHook = std::function<bool(const std::string& url)>;

// A cookie as the web view's cookie store gives it.
struct StoreCookie {
  std::string name, value, domain, path;
  std::optional<double> expires;  // seconds since the epoch; none for a session cookie
  bool http_only = false;
  bool secure = false;
  std::optional<std::string> same_site;  // the store's policy text, none when it has none
};

class AppBackend {
 public:
  virtual ~AppBackend() = default;
  virtual Runtime& runtime() = 0;
  // The payload is copied before the call returns.
  virtual void emit(const std::string& event, std::string_view payload_json) = 0;
  virtual void listen(const std::string& event, std::function<void(const std::string& payload)> cb) = 0;
  virtual bool has_window(const std::string& label) = 0;
  virtual Result<void> focus_window(const std::string& label) = 0;
  virtual Result<void> request_window_close(const std::string& label) = 0;
  // Calls done once no window carries the label (at once when none does).
  virtual void when_window_gone(const std::string& label, std::function<void()> done) = 0;
  virtual void open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) = 0;
  // Every cookie of the store that the window's web view uses (the store answers on the
  // main thread, later); done may never be called if the store never answers.
  virtual void window_cookies(const std::string& label, std::function<void(Result<std::vector<StoreCookie>>)> done) = 0;
  // Sign-in windows accept the PEM certificate at pem_path for exactly these hosts,
  // besides the system's trust (tests serve local sites with a certificate of their own).
  virtual Result<void> trust_certificate_for_hosts(const std::string& pem_path,
                                                   const std::vector<std::string>& hosts) = 0;
  // Has the outside pages' web context (the sign-in windows') forget every cookie and all
  // stored site data, in its network process as on disk; done is called once, on any thread.
  virtual void forget_outside_data(std::function<void(Result<void>)> done) = 0;
  virtual void run_on_main(std::function<void()> fn) = 0;
  virtual Result<std::string> resource_dir() = 0;
  virtual Result<std::string> app_data_dir() = 0;
  virtual Result<std::string> app_log_dir() = 0;
};

// The per-type state store behind the handle. Registering a type twice is fatal.
class StateStore {
 public:
  void put(std::type_index t, std::shared_ptr<void> v, const char* name);
  std::shared_ptr<void> get(std::type_index t) const;

 private:
  mutable std::mutex m_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

class App {
 public:
  App(std::shared_ptr<AppBackend> backend, std::shared_ptr<StateStore> states)
      : backend_(std::move(backend)), states_(std::move(states)) {}

  // Delivers the event to every bridged web view and native listener; keys sorted.
  void emit(const std::string& event, const json& payload) const;
  // The same with the payload already written as write_compact writes it.
  void emit_compact(const std::string& event, std::string_view payload_text) const {
    backend_->emit(event, payload_text);
  }
  void listen(const std::string& event, std::function<void(const std::string&)> cb) const {
    backend_->listen(event, std::move(cb));
  }

  bool find_window(const std::string& label) const { return backend_->has_window(label); }
  Result<void> focus_window(const std::string& label) const { return backend_->focus_window(label); }
  Result<void> request_window_close(const std::string& label) const { return backend_->request_window_close(label); }
  asio::awaitable<void> wait_window_gone(const std::string& label) const;
  asio::awaitable<Result<void>> open_page_window(PageWindow spec, NavigationHook hook) const;
  // The cookies of the window's web-view store. Cancellable: put the time limit on it
  // (`co_await (app.window_cookies(label) || timer.async_wait(use_awaitable))`).
  asio::awaitable<Result<std::vector<StoreCookie>>> window_cookies(std::string label) const;
  Result<void> trust_certificate_for_hosts(const std::string& pem_path, const std::vector<std::string>& hosts) const {
    return backend_->trust_certificate_for_hosts(pem_path, hosts);
  }
  asio::awaitable<Result<void>> forget_outside_data() const;
  void run_on_main(std::function<void()> fn) const { backend_->run_on_main(std::move(fn)); }

  template <class T>
  void register_state(std::shared_ptr<T> value) const {
    states_->put(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)), typeid(T).name());
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(states_->get(std::type_index(typeid(T))));
  }

  Result<std::string> resource_dir() const { return backend_->resource_dir(); }
  Result<std::string> app_data_dir() const { return backend_->app_data_dir(); }
  Result<std::string> app_log_dir() const { return backend_->app_log_dir(); }

  Runtime& runtime() const { return backend_->runtime(); }
  void spawn(asio::awaitable<void> task, std::string what) const { runtime().spawn(std::move(task), std::move(what)); }

 private:
  std::shared_ptr<AppBackend> backend_;
  std::shared_ptr<StateStore> states_;
};

// The application's command handler: true when it took the call (it then owns it),
// false to give it back, and the framework answers "Command {} not found".
using CommandHandler = std::function<bool(const App&, Invoke&)>;

}  // namespace tolvo
