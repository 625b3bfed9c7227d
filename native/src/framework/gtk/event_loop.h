// The GApplication around the GTK main loop: one instance per identifier on the session
// bus (a second start hands its tolvo: links to the first over D-Bus), or a lone one
// when there is no bus or the run is driven by WebDriver. The process's own arguments
// decide: --automation is the framework's, addresses are links to open.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvo {

// The program's arguments as the loop reads them from /proc/self/cmdline.
struct LoopArgs {
  bool automation = false;
  std::vector<std::string> gapp_args;  // the program name and the addresses to open
};
LoopArgs read_loop_args();

class EventLoop {
 public:
  struct Handlers {
    std::function<void()> activate;                           // every activation
    std::function<void(std::vector<std::string> urls)> open;  // links, first start or forwarded
  };
  EventLoop(std::string identifier, Handlers handlers)
      : identifier_(std::move(identifier)), handlers_(std::move(handlers)) {}
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until the application ends; its exit status.
  int run(const LoopArgs& args);
  // Null before run().
  GtkApplication* application() const { return gapp_; }

 private:
  void make(GApplicationFlags flags);
  void drop();
  static void on_activate(GtkApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self);

  const std::string identifier_;
  Handlers handlers_;
  GtkApplication* gapp_ = nullptr;
};

}  // namespace tolvo
