#include "framework/gtk/event_loop.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tolvo {

LoopArgs read_loop_args() {
  LoopArgs out;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string a;
  for (size_t i = 0; std::getline(cmdline, a, '\0'); ++i) {
    if (a == "--automation") {
      out.automation = true;
      continue;
    }
    // GApplication sees only the program name and addresses to open.
    if (i == 0 || (!a.empty() && a[0] != '-' && a.find(':') != std::string::npos)) out.gapp_args.push_back(a);
  }
  return out;
}

EventLoop::~EventLoop() { drop(); }

void EventLoop::drop() {
  if (!gapp_) return;
  g_signal_handlers_disconnect_by_data(gapp_, this);
  g_clear_object(&gapp_);
}

void EventLoop::make(GApplicationFlags flags) {
  drop();
  gapp_ = gtk_application_new(identifier_.c_str(), flags);
  g_signal_connect(gapp_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(gapp_, "open", G_CALLBACK(on_open), this);
}

void EventLoop::on_activate(GtkApplication*, gpointer self) { static_cast<EventLoop*>(self)->handlers_.activate(); }

void EventLoop::on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self) {
  std::vector<std::string> urls;
  for (gint i = 0; i < n; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (uri) urls.emplace_back(uri);
  }
  static_cast<EventLoop*>(self)->handlers_.open(std::move(urls));
}

int EventLoop::run(const LoopArgs& args) {
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  // A driven run stays off the bus, so a restart never hands its window to a run still
  // ending; TOLVO_AUTOMATION_UNIQUE keeps it on, for tests of links reaching a driven run.
  bool lone = args.automation && !std::getenv("TOLVO_AUTOMATION_UNIQUE");
  if (lone || std::getenv("TOLVO_NON_UNIQUE")) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  make(flags);
  g_autoptr(GError) err = nullptr;
  if (!g_application_register(G_APPLICATION(gapp_), nullptr, &err)) {
    // No session bus: run as a lone instance rather than not at all.
    std::fprintf(stderr, "single-instance registration failed (%s); running alone\n", err ? err->message : "");
    make(GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
  }
  std::vector<std::string> kept = args.gapp_args;
  std::vector<char*> argv;
  for (auto& a : kept) argv.push_back(a.data());
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(gapp_), static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace tolvo
