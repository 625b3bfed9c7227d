/*
 * Checks and routes the pages' calls to native code. receive() wraps the reply in an answer that
 * settles on the main thread, and check() refuses the message unless it parses as a command
 * header, comes from an app page on the app's origin, carries the run's key and comes from a
 * window with some grant. route() sends plugin:name|op calls to route_facility, which derives a
 * permission name and checks the capabilities before calling the core handler or the named
 * facility; other commands go to the command handler.
 */
#include "framework/gtk/page_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include "framework/gtk/main_thread.h"
#include "support/json.h"

namespace tolvo {

std::string random_key() {
  unsigned char b[16];
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  ssize_t n = fd >= 0 ? ::read(fd, b, sizeof b) : -1;
  if (fd >= 0) ::close(fd);
  // An unopenable device or a short read stops the program; the 16 bytes become 32 lowercase hex
  // digits, e.g. byte 0xa7 gives "a7".
  if (n != static_cast<ssize_t>(sizeof b)) fatal_stop("unable to read a random call key from /dev/urandom");
  static const char* hex = "0123456789abcdef";
  std::string k;
  for (unsigned char c : b) {
    k += hex[c >> 4];
    k += hex[c & 15];
  }
  return k;
}

namespace {

// Operations of the core facilities that the default set allows: queries, and the two
// that the bridge's own script calls for the page (its drag regions, its frame colour).
bool in_core_default(const std::string& plugin, const std::string& op) {
  static const std::pair<const char*, const char*> ops[] = {
      {"app", "version"},           {"app", "name"},
      {"app", "identifier"},        {"window", "title"},
      {"window", "inner_size"},     {"window", "is_maximized"},
      {"window", "is_focused"},     {"window", "label"},
      {"webview", "label"},         {"path", "resolve_directory"},
      {"event", "listen"},          {"event", "unlisten"},
      {"window", "start_dragging"}, {"window", "set_frame_color"}};
  for (auto& [p, o] : ops)
    if (plugin == p && op == o) return true;
  return false;
}

bool is_core_plugin(const std::string& p) {
  return p == "app" || p == "window" || p == "webview" || p == "path" || p == "event" || p == "image" || p == "menu" ||
         p == "resources" || p == "tray";
}

// The page's promise settles on the main thread, whichever thread answers: at once when
// the answer comes on the main thread (a command answered while its call is received).
PageBridge::Answer reply_once(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply and the JS context are referenced here and released inside settle, so both last
  // until the answer comes from any thread; each call of the answer releases them once, so it must
  // be called exactly once.
  webkit_script_message_reply_ref(reply);
  JSCContext* jsctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  return [reply, jsctx](bool ok, std::string body) {
    auto settle = [reply, jsctx, ok, body = std::move(body)] {
      if (ok) {
        g_autoptr(JSCValue) v = jsc_value_new_string(jsctx, body.c_str());
        webkit_script_message_reply_return_value(reply, v);
      } else {
        webkit_script_message_reply_return_error_message(reply, body.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsctx);
    };
    if (is_main_thread())
      settle();
    else
      on_main_thread(std::move(settle));
  };
}

std::function<void(Result<json>)> answer_with_json(PageBridge::Answer answer) {
  // Failures become rejections with their text; successes are dumped with invalid UTF-8 replaced
  // rather than throwing.
  return [answer = std::move(answer)](Result<json> r) {
    if (r)
      answer(true, r->dump(-1, ' ', false, json::error_handler_t::replace));
    else
      answer(false, r.error());
  };
}

}  // namespace

void PageBridge::receive(const Window& from, JSCValue* message, WebKitScriptMessageReply* reply) {
  g_autofree char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  auto answer = reply_once(message, reply);
  // A message that is not a string is checked as empty text.
  auto call = check(from, text ? std::string_view(text) : std::string_view());
  // Every refusal still answers, so the page's promise is settled rather than left pending.
  if (!call) return answer(false, call.error());
  route(std::move(*call), std::move(answer));
}

bool PageBridge::has_any_grant(const std::string& label) const {
  for (auto& c : ctx_.capabilities)
    for (auto& pat : c.windows)
      if (label_matches(pat, label)) return true;
  return false;
}

// A permission counts only from a capability whose window patterns match the label.
bool PageBridge::permitted(const std::string& label, const std::string& permission) const {
  for (auto& c : ctx_.capabilities) {
    bool matches = false;
    for (auto& pat : c.windows) matches = matches || label_matches(pat, label);
    if (!matches) continue;
    for (auto& p : c.permissions)
      if (p == permission) return true;
  }
  return false;
}

Result<PageBridge::Call> PageBridge::check(const Window& from, std::string_view message) const {
  // The call's header, then after a line break the payload's own JSON text, if any.
  auto cut = message.find('\n');
  // Example: a header line, a line break, then {"a":1} gives the payload {"a":1}; without a break
  // the whole message is the header.
  std::string_view header = message.substr(0, cut);
  auto parsed = parse_json(header);
  if (!parsed || !parsed->is_object() || !(*parsed)["cmd"].is_string())
    return fail("call refused: the message is not a command call");
  json& m = *parsed;
  std::string cmd = m["cmd"].get<std::string>();
  const char* uri = webkit_web_view_get_uri(from.view());
  // The checks run in order, origin, key, then grant, and the first failure's message is the
  // answer.
  if (!from.app_page() || !origin_.holds(uri))
    return fail("call refused: " + cmd + " was called from a page that is not the app's own (" +
                std::string(uri ? uri : "no page") + ")");
  if (!m["key"].is_string() || m["key"].get<std::string>() != key_)
    return fail("call refused: " + cmd + " does not carry this run's call key");
  if (!has_any_grant(from.label()))
    return fail("call refused: window \"" + from.label() + "\" has no grant, so it may not call " + cmd);
  Call call{cmd, std::nullopt, from.label()};
  // With bytes true the payload stays empty; route_facility refuses that, while other commands
  // receive it as it is.
  if (!(m["bytes"].is_boolean() && m["bytes"].get<bool>())) {
    if (cut != std::string_view::npos) {
      auto p = parse_json(message.substr(cut + 1));
      if (!p) return fail("call refused: the payload of " + cmd + " is not valid JSON: " + p.error());
      call.payload = std::move(*p);
    } else {
      // A call without a payload line gets an empty object.
      call.payload = json::object();
    }
  }
  return call;
}

void PageBridge::route(Call call, Answer answer) {
  if (call.command.rfind("plugin:", 0) == 0) return route_facility(std::move(call), std::move(answer));
  if (!commands_) return answer(false, "Command " + call.command + " not found");
  std::string command = call.command;
  Invoke invoke(command, std::move(call.payload), std::move(call.window_label), std::move(answer));
  invoke.allow_answer_at_once();  // on the main thread, inside the message's handler
  // A false return means no handler took the command, so the page is told it was not found.
  if (!commands_(app_(), invoke)) invoke.reject("Command " + command + " not found");
}

void PageBridge::route_facility(Call call, Answer answer) {
  const std::string& cmd = call.command;
  auto bar = cmd.find('|');
  if (bar == std::string::npos) return answer(false, "call refused: " + cmd + " names no operation");
  // The plugin name lies between the 7-character "plugin:" prefix and the bar; e.g.
  // plugin:window|inner_size gives window and inner_size, checked as core:window:allow-inner-size.
  std::string plugin = cmd.substr(7, bar - 7), op = cmd.substr(bar + 1);
  std::string perm_op = op;
  for (auto& c : perm_op)
    if (c == '_') c = '-';
  bool core = is_core_plugin(plugin);
  std::string permission = (core ? "core:" : "") + plugin + ":allow-" + perm_op;
  // A core operation in the default list also passes with core:default, e.g. window|title with
  // only that grant.
  bool ok = permitted(call.window_label, permission) ||
            (core && in_core_default(plugin, op) && permitted(call.window_label, "core:default"));
  if (!ok)
    return answer(false, "call refused: " + cmd + " is not allowed in window \"" + call.window_label + "\" (it lacks " +
                             permission + ")");
  if (!call.payload) return answer(false, cmd + " takes JSON arguments, not bytes");
  // Operations read named members; any other shape is refused here, once for all of them.
  if (call.payload->is_null()) call.payload = json::object();
  if (!call.payload->is_object()) return answer(false, cmd + " takes an object of arguments");
  FacilityCall fc{op, std::move(*call.payload), call.window_label, answer_with_json(std::move(answer))};
  if (core) return handle_core(host_, plugin, std::move(fc));
  for (auto& f : facilities_)
    if (f.name == plugin && f.handle) return f.handle(host_, app_(), std::move(fc));
  // A plugin that is neither core nor a registered facility with a handler is refused through
  // done, like any other JSON answer.
  fc.done(fail("plugin " + plugin + " not found"));
}

}  // namespace tolvo
