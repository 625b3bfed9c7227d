/*
 * Implements the fake framework backend: a real Runtime for tasks, plus a private io_context run
 * on its own thread that plays the main thread. All window, event, cookie and certificate state
 * sits under one mutex. Calls that a real framework answers later (closing, opening pages,
 * cookies, navigation) are posted to that main thread, while recording calls update the state
 * directly. In most places callbacks are taken out under the lock and run after it is released, so
 * they can call back into the backend. shut_down stops both executors, joins the main thread, and
 * destroys them and the stored callbacks outside the lock.
 */
#include "unit/fake_backend.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace tolvo {

// The Runtime gets the worker and blocking thread counts from the options, which default to 4 and
// 2.
FakeBackend::FakeBackend(Options options)
    : runtime_(std::make_unique<Runtime>(options.workers, options.blocking)),
      main_io_(std::make_unique<asio::io_context>()) {
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable array, not a string literal.
  char tmpl[] = "/tmp/tolvo-fake-XXXXXX";
  // Without a folder, none of the three paths would work, so the fake stops the process at once.
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::abort();
  }
  root_ = tmpl;
  resource_dir_ = root_ + "/resources";
  std::filesystem::create_directories(resource_dir_);
  // The work guard keeps run() from returning while the queue is empty, so the main thread lives
  // until main_io->stop().
  main_thread_ = std::thread([io = main_io_.get()] {
    auto work = asio::make_work_guard(*io);
    io->run();
  });
}

// shut_down comes first so that no task or main-thread job is still running when the folder and
// the members go; the error_code overload keeps a failed removal from throwing out of a
// destructor.
FakeBackend::~FakeBackend() {
  shut_down();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// The pointers are read under the lock; a null runtime means shut_down already ran, which makes a
// second call return at once.
void FakeBackend::shut_down() {
  Runtime* runtime = nullptr;
  asio::io_context* main_io = nullptr;
  {
    std::lock_guard g(m_);
    runtime = runtime_.get();
    main_io = main_io_.get();
  }
  if (!runtime) return;
  // Workers first: while they finish their turn they may still use the run time.
  runtime->stop();
  // stop makes run return despite the work guard, so the join below finishes.
  main_io->stop();
  if (main_thread_.joinable()) main_thread_.join();
  // Everything is moved out under the lock and destroyed after it is released, because destroying
  // stored callbacks and queued work may release App copies and other captures that need the
  // backend.
  std::unique_ptr<Runtime> dead_runtime;
  std::unique_ptr<asio::io_context> dead_main;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners;
  std::multimap<std::string, std::function<void()>> waiters;
  std::map<std::string, NavigationHook> hooks;
  {
    std::lock_guard g(m_);
    dead_runtime = std::move(runtime_);
    dead_main = std::move(main_io_);
    listeners.swap(listeners_);
    waiters.swap(gone_waiters_);
    hooks.swap(hooks_);
  }
  // Destroying them drops the work they never ran, outside the lock.
  dead_main.reset();
  dead_runtime.reset();
}

// After shut_down there is no run time, so a late use stops the process with a message instead of
// dereferencing null.
Runtime& FakeBackend::runtime() {
  std::lock_guard g(m_);
  if (!runtime_) {
    std::fprintf(stderr, "fake backend: run time used after shut-down\n");
    std::abort();
  }
  return *runtime_;
}

// Once shut_down has dropped main_io_, posted work is silently discarded.
void FakeBackend::post_main(std::function<void()> fn) {
  std::lock_guard g(m_);
  if (main_io_) asio::post(*main_io_, std::move(fn));
}

// The view is copied first because it may not outlive the call. The event is recorded even with no
// listener, and before any listener runs, so events() lists the incoming event ahead of whatever
// the listeners emit. Listeners run synchronously on the caller's thread, after the lock is
// released.
void FakeBackend::emit(const std::string& event, std::string_view payload_view) {
  std::string payload_json(payload_view);
  std::vector<std::function<void(const std::string&)>> targets;
  {
    std::lock_guard g(m_);
    events_.push_back(Event{event, payload_json});
    auto [from, to] = listeners_.equal_range(event);
    for (auto it = from; it != to; ++it) targets.push_back(it->second);
  }
  events_cv_.notify_all();
  for (auto& cb : targets) cb(payload_json);
}

// A multimap allows several listeners per event; emit calls them in the order they were added.
void FakeBackend::listen(const std::string& event, std::function<void(const std::string&)> cb) {
  std::lock_guard g(m_);
  listeners_.emplace(event, std::move(cb));
}

// Returns a copy so the caller can read it without holding the lock.
std::vector<FakeBackend::Event> FakeBackend::events() const {
  std::lock_guard g(m_);
  return events_;
}

// The predicate form copes with spurious wakeups and returns true at once if n events are already
// there; it returns false only when the limit passes first.
bool FakeBackend::wait_for_events(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock g(m_);
  return events_cv_.wait_for(g, limit, [&] { return events_.size() >= n; });
}

bool FakeBackend::has_window(const std::string& label) {
  std::lock_guard g(m_);
  return windows_.count(label) != 0;
}

// The request is recorded before the existence check, so failed focus attempts also appear in
// focus_requests.
Result<void> FakeBackend::focus_window(const std::string& label) {
  std::lock_guard g(m_);
  focus_requests_.push_back(label);
  if (!windows_.count(label)) return fail("no window labelled " + label);
  return {};
}

// As with focus, the request is recorded even when the window is missing; a successful request
// only posts the close, so the window is still listed when this returns.
Result<void> FakeBackend::request_window_close(const std::string& label) {
  {
    std::lock_guard g(m_);
    close_requests_.push_back(label);
    if (!windows_.count(label)) return fail("no window labelled " + label);
  }
  // Like a real window, it goes a moment later, on the main thread.
  post_main([this, label] { close_window(label); });
  return {};
}

// If the window is already gone, done runs at once on the caller's thread, after the lock is
// released; otherwise it waits in gone_waiters_ until close_window.
void FakeBackend::when_window_gone(const std::string& label, std::function<void()> done) {
  {
    std::lock_guard g(m_);
    if (windows_.count(label)) {
      gone_waiters_.emplace(label, std::move(done));
      return;
    }
  }
  done();
}

void FakeBackend::add_window(const std::string& label) {
  std::lock_guard g(m_);
  windows_.insert(label);
}

// Removes the window and its navigation hook and wakes its waiters on the calling thread, which is
// the main thread for requested closes. An unknown label changes nothing and wakes nobody.
void FakeBackend::close_window(const std::string& label) {
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard g(m_);
    windows_.erase(label);
    hooks_.erase(label);
    auto [from, to] = gone_waiters_.equal_range(label);
    for (auto it = from; it != to; ++it) woken.push_back(std::move(it->second));
    gone_waiters_.erase(from, to);
  }
  for (auto& done : woken) done();
}

std::set<std::string> FakeBackend::windows() const {
  std::lock_guard g(m_);
  return windows_;
}

std::vector<std::string> FakeBackend::focus_requests() const {
  std::lock_guard g(m_);
  return focus_requests_;
}

std::vector<std::string> FakeBackend::close_requests() const {
  std::lock_guard g(m_);
  return close_requests_;
}

std::vector<PageWindow> FakeBackend::opened_pages() const {
  std::lock_guard g(m_);
  return opened_pages_;
}

void FakeBackend::fail_next_open(std::string text) {
  std::lock_guard g(m_);
  open_failure_ = std::move(text);
}

// All the work happens later on the main thread. exchange consumes open_failure_, so
// fail_next_open fails exactly one open, and a failed open records no window, hook or page.
void FakeBackend::open_page_window(PageWindow spec, NavigationHook hook, std::function<void(Result<void>)> done) {
  post_main([this, spec = std::move(spec), hook = std::move(hook), done = std::move(done)]() mutable {
    std::optional<std::string> failure;
    {
      std::lock_guard g(m_);
      failure = std::exchange(open_failure_, std::nullopt);
      if (!failure) {
        windows_.insert(spec.label);
        hooks_[spec.label] = std::move(hook);
        opened_pages_.push_back(std::move(spec));
      }
    }
    if (failure)
      done(fail(*failure));
    else
      done(Result<void>{});
  });
}

// Blocks the caller until the main thread has decided, so capturing the promise by reference
// holds. Called from the main thread itself, it would wait on its own queue.
bool FakeBackend::navigate(const std::string& label, const std::string& url) {
  std::promise<bool> decided;
  auto decision = decided.get_future();
  post_main([this, label, url, &decided] {
    NavigationHook hook;
    {
      std::lock_guard g(m_);
      if (auto it = hooks_.find(label); it != hooks_.end()) hook = it->second;
    }
    // The hook is copied out under the lock and called after releasing it; a window without a hook
    // refuses every URL.
    decided.set_value(hook ? hook(url) : false);
  });
  return decision.get();
}

void FakeBackend::set_cookies(std::vector<StoreCookie> cookies) {
  std::lock_guard g(m_);
  cookies_ = std::move(cookies);
}

// The window is checked when the job runs, not when it is posted, so a window closed in between
// gets the failure.
void FakeBackend::window_cookies(const std::string& label, std::function<void(Result<std::vector<StoreCookie>>)> done) {
  // The real store answers later on the main thread, never inside the call.
  post_main([this, label, done = std::move(done)] {
    std::vector<StoreCookie> cookies;
    {
      std::lock_guard g(m_);
      if (!windows_.count(label)) return done(fail("no window labelled " + label));
      cookies = cookies_;
    }
    done(std::move(cookies));
  });
}

// Records one (path, hosts) pair per call and always succeeds.
Result<void> FakeBackend::trust_certificate_for_hosts(const std::string& pem_path,
                                                      const std::vector<std::string>& hosts) {
  std::lock_guard g(m_);
  trusted_.emplace_back(pem_path, hosts);
  return {};
}

// done runs synchronously on the caller's thread, after the counter is raised.
void FakeBackend::forget_outside_data(std::function<void(Result<void>)> done) {
  {
    std::lock_guard g(m_);
    ++forgotten_;
  }
  done({});
}

int FakeBackend::outside_data_forgotten() const {
  std::lock_guard g(m_);
  return forgotten_;
}

std::vector<std::pair<std::string, std::vector<std::string>>> FakeBackend::trusted_certificates() const {
  std::lock_guard g(m_);
  return trusted_;
}

void FakeBackend::run_on_main(std::function<void()> fn) { post_main(std::move(fn)); }

// With one thread running the io_context, posted handlers run in order, so once the marker posted
// last has run, everything posted before it has run too.
void FakeBackend::drain_main() {
  std::promise<void> reached;
  auto done = reached.get_future();
  post_main([&reached] { reached.set_value(); });
  done.wait();
}

// Read under the lock because set_resource_dir may change it from another thread.
Result<std::string> FakeBackend::resource_dir() {
  std::lock_guard g(m_);
  return resource_dir_;
}

void FakeBackend::set_resource_dir(std::string path) {
  std::lock_guard g(m_);
  resource_dir_ = std::move(path);
}

// Both paths are built from root_; only the resources folder is created by the constructor.
Result<std::string> FakeBackend::app_data_dir() { return root_ + "/data"; }
Result<std::string> FakeBackend::app_log_dir() { return root_ + "/data/logs"; }

// The backend member is declared first, so it already exists when app is built over it.
FakeApp::FakeApp(FakeBackend::Options options)
    : backend(std::make_shared<FakeBackend>(options)), app(backend, std::make_shared<StateStore>()) {}

// The body runs before the members are destroyed, so pending tasks holding App copies are dropped
// while app and backend are still alive.
FakeApp::~FakeApp() { backend->shut_down(); }

}  // namespace tolvo
