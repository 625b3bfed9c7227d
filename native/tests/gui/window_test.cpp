// The main window, its page and the bridge's permission checks, in the real web view.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "framework/testing.h"
#include "harness.h"
#include "support/private_files.h"
#include "support/url.h"

using tolvo::json;

namespace {

// Invokes a command from the page; {"ok":value} or {"error":text}.
json call(const std::string& label, const std::string& cmd, const std::string& payload = "{}") {
  // Builds one async page script: the command name goes through json(...).dump() so it becomes a
  // quoted JS string literal, while payload is pasted in raw as a JS expression, so callers pass
  // object-literal text such as "{ args: {} }". A rejected invoke is caught and turned into
  // {error: message}, so both outcomes come back as JSON rather than failing the eval.
  return gui::eval_json(label, "try { return { ok: await window.tolvo.invoke(" + json(cmd).dump() + ", " + payload +
                                   ") }; } catch (e) { return { error: String(e.message) }; }");
}

// Asks the main window's bridge to create a window with the given label, then polls the new window
// until its page reports the app's index as fully loaded; later checks on that label need a
// finished page with the bridge script in place.
void open_app_window(const std::string& label) {
  auto r =
      call("main", "plugin:webview|create_webview_window", "{ label: " + json(label).dump() + ", url: '/index.html' }");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  ASSERT_TRUE(gui::wait_until([&] {
    // eval_in_window returns the JSON encoding of the result, so the expected text keeps its
    // quotes; a failed or timed-out eval while the window is still being built just makes
    // wait_until try again.
    auto s = tolvo::testing::eval_in_window(label, "return location.href + ' ' + document.readyState;", 1000);
    return s && *s == "\"app://localhost/index.html complete\"";
  }));
}

// Run twice: as the production build (the embedded files) and, with TOLVO_TEST_DEV_BUILD,
// as a development build against its development server.
TEST(Origin, MainWindowShowsTheBuildsOwnPagesWithTheBridge) {
  // Only the variable's presence selects the development run; any value, even an empty one,
  // counts.
  const bool dev = std::getenv("TOLVO_TEST_DEV_BUILD") != nullptr;
  if (dev) {
    // rfind(prefix, 0) == 0 is a starts-with test: the development server's port is not fixed, so
    // only the scheme and host are checked.
    EXPECT_EQ(gui::page_origin().rfind("http://127.0.0.1:", 0), 0u) << gui::page_origin();
  } else {
    EXPECT_EQ(gui::page_origin(), "app://localhost");
  }
  // window_uri returns a Result; on failure its error text is compared instead, so the failure
  // message shows why no address was read.
  auto uri = tolvo::testing::window_uri("main");
  EXPECT_EQ(uri ? *uri : uri.error(), gui::page_origin() + "/index.html");
  EXPECT_EQ(gui::eval_json("main", "return location.origin;"), gui::page_origin());
  // command_calls counts calls that reached the native command handler; a rise of exactly one
  // shows that this invoke went through it once.
  int before = gui::command_calls();
  EXPECT_TRUE(call("main", "agent_status").contains("ok"));
  EXPECT_EQ(gui::command_calls(), before + 1);
  // Clearing window.received first lets the wait below match exactly the one emitted event and
  // nothing left over from earlier tests.
  gui::eval("main", "window.received = []; return null;");
  gui::app().emit("test://event", json{{"n", 1}});
  EXPECT_TRUE(
      gui::wait_until([] { return gui::eval_json("main", "return window.received;") == json::parse(R"([{"n":1}])"); }));
  // A development build keeps its data apart from the installed app's.
  auto data = gui::app().app_data_dir();
  ASSERT_TRUE(data.ok());
  // The data directory's last component must differ between the two builds, so a development run
  // never shares the installed app's data.
  EXPECT_EQ(std::filesystem::path(*data).filename(), dev ? "ru.varnel.tolvo.dev" : "ru.varnel.tolvo");
}

// WebKit's patterns name no port: the bridge keeps off a page of the same host on another port
// (in a development build, another server on the machine).
TEST(Origin, NoBridgeOnAnotherPortOfThePagesHost) {
  // The trailing slash makes the origin a full URL that parse_url accepts.
  auto own = tolvo::parse_url(gui::page_origin() + "/");
  ASSERT_TRUE(own.ok());
  std::string other = own->protocol() + "//" + own->hostname() + ":" + (own->port() == "1" ? "2" : "1") + "/x.html";
  ASSERT_TRUE(tolvo::testing::show_html("main", "<title>x</title>", other).ok());
  ASSERT_TRUE(gui::wait_until([&] {
    auto r = tolvo::testing::eval_in_window("main", "return location.href + ' ' + document.readyState;", 2000);
    // The same JSON-quoted form as eval_in_window's answer, so the page counts as arrived only
    // once it sits at the other port and has finished loading.
    return r && *r == json(other + " complete").dump();
  }));
  // Checks both that window.tolvo is absent and that no global beginning with __tolvo exists, so
  // no piece of the bridge reached the foreign page.
  EXPECT_EQ(gui::eval_json("main",
                           "return [typeof window.tolvo, Object.getOwnPropertyNames(window).filter((n) => "
                           "n.startsWith('__tolvo'))];"),
            json::parse(R"(["undefined", []])"));
  // Returns to the app's own index and waits for the bridge object to come back, because every
  // later test needs it in the main window.
  gui::leave_by("main", "location.href = " + json(gui::page_origin() + "/index.html").dump() + ";");
  ASSERT_TRUE(gui::wait_until([] {
    auto r = tolvo::testing::eval_in_window("main", "return typeof window.tolvo + ' ' + document.readyState;", 2000);
    return r && *r == "\"object complete\"";
  }));
}

TEST(Page, PolicyRunsOnlyThePagesOwnScripts) {
  // Loads a page made to try its own, inline and foreign scripts; the index is loaded again at the
  // end so later tests start from it.
  gui::load("main", "/csp.html");
  auto r = gui::eval_json("main",
                          "return { own: window.ownRan === true, inline: window.inlineRan === true,"
                          " foreign: typeof window.foreignRan, violations: window.violations };");
  // Only the page's own file may have run: the inline script is blocked, and the foreign script's
  // global was never even defined.
  EXPECT_TRUE(r["own"].get<bool>());
  EXPECT_FALSE(r["inline"].get<bool>());
  EXPECT_EQ(r["foreign"], "undefined");
  std::string v = r["violations"].dump();
  // The collected violation reports must name the script-src directive and the foreign source's
  // host and port.
  EXPECT_NE(v.find("script-src"), std::string::npos) << v;
  EXPECT_NE(v.find("127.0.0.1:9"), std::string::npos) << v;
  gui::load("main", "/index.html");
}

TEST(Page, UnknownFilesAnswer404AndRoutesAnswerThePage) {
  // Each fetch yields [status, content-type, whether a content-security-policy header is present,
  // the first 15 characters of the body].
  auto r = gui::eval_json("main", R"(
    const get = async (p) => { const r = await fetch(p); return [r.status, r.headers.get('content-type'),
      r.headers.get('content-security-policy') !== null, (await r.text()).slice(0, 15)]; };
    return { missing: await get('/assets/missing.js'), route: await get('/agent'), own: await get('/index.js') };)");
  // A missing asset answers a plain 404 rather than the page, while /agent, which is not a file,
  // is answered with the HTML document.
  EXPECT_EQ(r["missing"][0], 404);
  EXPECT_EQ(r["route"][0], 200);
  EXPECT_EQ(r["route"][1], "text/html");
  EXPECT_EQ(r["route"][3], "<!doctype html>");
  EXPECT_EQ(r["own"][0], 200);
  EXPECT_EQ(r["own"][1], "text/javascript");
  // The app's own script file is served with the policy header as well.
  EXPECT_TRUE(r["own"][2].get<bool>());
}

TEST(Bridge, EventsReachThePageInOrder) {
  gui::eval("main", "window.received = []; return null;");
  // Two hundred events go out back to back without any wait, so the page must take in the whole
  // burst in emit order.
  for (int i = 0; i < 200; ++i) gui::app().emit("test://event", json{{"n", i}, {"b", "x"}});
  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.received.length;") == 200; }));
  auto got = gui::eval_json("main", "return window.received;");
  // json equality ignores key order; the check below pins down the key order that the page itself
  // sees.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(got[i], (json{{"b", "x"}, {"n", i}})) << i;
  // eval returns the JSON encoding of the string, which is why the expected text is escaped twice;
  // inside it, the page's object lists "b" before "n".
  EXPECT_EQ(gui::eval("main", "return JSON.stringify(window.received[0]);"), "\"{\\\"b\\\":\\\"x\\\",\\\"n\\\":0}\"");
}

// Each delivery's script is written over an earlier one's: a short one after a long one
// must carry nothing of it.
TEST(Bridge, LongAndShortEventsReachThePageWholeAcrossDeliveries) {
  gui::eval("main", "window.received = []; return null;");
  auto count = [] { return gui::eval_json("main", "return window.received.length;"); };
  // A 400000-character event is followed by a one-character one; if the later delivery reused the
  // earlier script's text, its tail would show up in the short event.
  gui::app().emit("test://event", json{{"n", 0}, {"b", std::string(400000, 'z')}});
  ASSERT_TRUE(gui::wait_until([&] { return count() == 1; }));
  gui::app().emit("test://event", json{{"n", 1}, {"b", "x"}});
  ASSERT_TRUE(gui::wait_until([&] { return count() == 2; }));
  // Here the long and the short event are emitted together and waited for as a pair.
  gui::app().emit("test://event", json{{"n", 2}, {"b", std::string(300000, 'y')}});
  gui::app().emit("test://event", json{{"n", 3}, {"b", "w"}});
  ASSERT_TRUE(gui::wait_until([&] { return count() == 4; }));
  // More than a MiB at once goes in several scripts, still in order.
  for (int n = 4; n < 8; ++n)
    gui::app().emit("test://event", json{{"n", n}, {"b", std::string(n % 2 ? 1 : 600000, 'a' + n)}});
  ASSERT_TRUE(gui::wait_until([&] { return count() == 8; }));
  // Each event's number, length, first and last character are compared, so a truncated, padded or
  // reordered event changes the result.
  EXPECT_EQ(gui::eval_json("main", "return window.received.map((e) => [e.n, e.b.length, e.b[0], e.b.at(-1)]);"),
            json::parse(R"([[0,400000,"z","z"],[1,1,"x","x"],[2,300000,"y","y"],[3,1,"w","w"],)"
                        R"([4,600000,"e","e"],[5,1,"f","f"],[6,600000,"g","g"],[7,1,"h","h"]])"));
}

// Events of a name the page has not listened to yet (a reloaded page's, until its
// listeners are registered) are kept, and handed once, in order, to every listener it
// registers with the first; a page keeps at most 10 000 such events in all.
TEST(Bridge, EventsBeforeThePageListensAreKeptForItsFirstListeners) {
  gui::load("main", "/index.html");
  gui::eval("main", "window.received = []; return null;");
  for (int n = 0; n < 3; ++n) gui::app().emit("test://late", json{{"n", n}});
  for (int n = 0; n < 10005; ++n) gui::app().emit("test://unheard", json(n));
  // This event goes out last and the page already listens for it, so seeing it arrive means all
  // earlier events have been delivered or kept.
  gui::app().emit("test://event", json{{"n", 0}});  // in the page after all of them
  ASSERT_TRUE(gui::wait_until([] { return gui::eval_json("main", "return window.received.length;") == 1; }));
  gui::eval("main", R"(window.late = [[], []]; window.unheard = [];
    for (const got of window.late) window.tolvo.listen("test://late", (e) => got.push(e.payload.n));
    window.tolvo.listen("test://unheard", (e) => window.unheard.push(e.payload));
    return null;)");
  // This event is emitted after registration, so each late listener should hold the 3 kept events
  // plus this one.
  gui::app().emit("test://late", json{{"n", 3}});
  const std::string counts = "return [...window.late, window.unheard].map((got) => got.length);";
  ASSERT_TRUE(gui::wait_until([&] {
    // 4 and 4 for the two late listeners; 9997 unheard, because 3 late plus 9997 unheard fills the
    // 10000-event limit.
    return gui::eval_json("main", counts) == json{4, 4, 9997};
  })) << gui::eval("main", counts);
  EXPECT_EQ(gui::eval_json("main", "return window.late;"), json::parse("[[0,1,2,3],[0,1,2,3]]"));
  // The kept unheard events run from 0 to 9996: the oldest are kept and the last 8 emitted (9997
  // to 10004) are dropped.
  EXPECT_EQ(gui::eval_json("main", "return [window.unheard[0], window.unheard.at(-1)];"), json::parse("[0,9996]"));
}

TEST(Bridge, UnknownCommandIsRejectedWithItsName) {
  // Command names are matched exactly: agent_start exists, but Agent_Start does not.
  auto r = call("main", "Agent_Start");
  EXPECT_EQ(r["error"], "Command Agent_Start not found");
}

TEST(Bridge, BadArgumentRecordsAreRejectedWithTheReadersText) {
  // Each call breaks the argument record differently: a missing field, an empty array where a
  // one-field struct is read, no args key at all, and a bytes payload; the reader's own text is
  // passed back to the page.
  EXPECT_EQ(call("main", "agent_connect", "{ args: {} }")["error"],
            "invalid args `args` for command `agent_connect`: missing field `platform`");
  EXPECT_EQ(call("main", "auth_open_window", "{ args: [] }")["error"],
            "invalid args `args` for command `auth_open_window`: invalid length 0, expected struct AuthOpenArgs with 1 "
            "element");
  EXPECT_EQ(
      call("main", "probe_local_models", "{}")["error"],
      "invalid args `args` for command `probe_local_models`: command probe_local_models missing required key args");
  EXPECT_EQ(
      call("main", "agent_start", "new Uint8Array([1])")["error"],
      "invalid args `args` for command `agent_start`: command agent_start expected a value for key args but the IPC "
      "call used a bytes payload");
}

TEST(Bridge, CrossOriginFrameReachesNoCommand) {
  int before = gui::command_calls();
  // The host page embeds a frame from another origin that reports three results: whether it sees
  // the bridge, whether it sees the native message handler, and the reply it gets if it posts a
  // call anyway.
  gui::load("main", "/frame-host.html");
  bool got = gui::wait_until([] { return gui::eval_json("main", "return window.frameResults.length;") >= 3; });
  ASSERT_TRUE(got) << gui::eval("main", "return [window.frameResults, document.querySelector('iframe').outerHTML];");
  auto r = gui::eval_json("main", "return window.frameResults;");
  EXPECT_EQ(r[0], "bridge:undefined");
  EXPECT_EQ(r[1], "handler:undefined");
  // Only the start of the refusal is compared; command_calls staying unchanged shows the call
  // never reached the handler.
  EXPECT_EQ(r[2].get<std::string>().rfind("reply:call refused: agent_status was sent from a frame", 0), 0u) << r.dump();
  EXPECT_EQ(gui::command_calls(), before);
  gui::load("main", "/index.html");
}

TEST(Bridge, PageScriptsReachTheHandlerOnlyWithTheRunsKey) {
  // A page script may hand the bridge's isolated half any call text; the key and the
  // message's shape are checked natively before anything runs.
  int before = gui::command_calls();
  // ask fires a tolvo:call event whose detail begins with an id and a space, and resolves with the
  // first tolvo:answer whose detail starts with that same id, so other answers are ignored. It
  // covers three call texts: one with a guessed key, one with no key plus a second line, and one
  // that is not JSON.
  auto r = gui::eval_json("main", R"(
    const ask = (detail) => new Promise((resolve) => {
      const id = detail.slice(0, detail.indexOf(" "));
      const heard = (e) => {
        if (!String(e.detail).startsWith(id + " ")) return;
        window.removeEventListener("tolvo:answer", heard);
        resolve(e.detail);
      };
      window.addEventListener("tolvo:answer", heard);
      window.dispatchEvent(new CustomEvent("tolvo:call", { detail }));
    });
    return [await ask('900001 {"key":"guess","cmd":"agent_status"}'), await ask('900002 {"cmd":"agent_status"}\n{}'),
      await ask('900003 not json'), typeof window.webkit?.messageHandlers?.tolvo];)");
  EXPECT_EQ(r[0], "900001 0 call refused: agent_status does not carry this run's call key");
  EXPECT_EQ(r[1], "900002 0 call refused: agent_status does not carry this run's call key");
  EXPECT_EQ(r[2], "900003 0 call refused: the message is not a command call");
  // The native message handler is not visible from the page's own scripts; only the bridge's
  // isolated half can post to it.
  EXPECT_EQ(r[3], "undefined");
  EXPECT_EQ(gui::command_calls(), before);
}

TEST(Bridge, CallsMadeWhileOthersAreHandedOverAreEachAnswered) {
  // A page listener that calls again while a call or an answer is being handed over, then
  // plain calls after it: every one is answered, none is lost or answered twice.
  auto r = gui::eval_json("main", R"(
    const inner = [];
    const onCall = () => {
      window.removeEventListener("tolvo:call", onCall);
      inner.push(window.tolvo.invoke("plugin:app|version"));
    };
    const onAnswer = () => {
      window.removeEventListener("tolvo:answer", onAnswer);
      inner.push(window.tolvo.invoke("Nested_Missing").catch((e) => e.message));
    };
    window.addEventListener("tolvo:call", onCall);
    window.addEventListener("tolvo:answer", onAnswer);
    const outer = await window.tolvo.invoke("agent_status");
    const after = [];
    for (let i = 0; i < 3; i++) after.push(await window.tolvo.invoke("agent_status"));
    return [outer, await Promise.all(inner), after];)");
  // The outer call, both nested calls (a version and an unknown-command error) and the three later
  // calls each get exactly one answer of their own.
  EXPECT_EQ(r, json::parse(R"([{"state":"idle"},["0.1.0","Command Nested_Missing not found"],
                              [{"state":"idle"},{"state":"idle"},{"state":"idle"}]])"))
      << r.dump();
}

TEST(Bridge, WindowWithoutGrantIsRefused) {
  // "other" is a window of the app's own page, but it has no grant, so both a command and a plugin
  // operation are refused without reaching the handler.
  open_app_window("other");
  int before = gui::command_calls();
  auto r = call("other", "agent_status");
  EXPECT_EQ(r["error"], "call refused: window \"other\" has no grant, so it may not call agent_status");
  r = call("other", "plugin:app|version");
  EXPECT_TRUE(r.contains("error"));
  EXPECT_EQ(gui::command_calls(), before);
  // Closing it and waiting until the label is gone leaves no extra window behind for later tests.
  ASSERT_TRUE(gui::app().request_window_close("other").ok());
  EXPECT_TRUE(gui::wait_until([] { return !gui::app().find_window("other"); }));
}

TEST(Bridge, SignInLabelGetsOnlyTheDefaultSet) {
  // The sign-in label may read the app version, while each other operation is refused and the
  // error names the permission it lacks.
  open_app_window("auth-linkedin");
  EXPECT_EQ(call("auth-linkedin", "plugin:app|version")["ok"], "0.1.0");
  for (auto [cmd, perm] : {std::pair{"plugin:fs|read_text_file", "fs:allow-read-text-file"},
                           {"plugin:shell|open", "shell:allow-open"},
                           {"plugin:os|arch", "os:allow-arch"},
                           {"plugin:deep-link|get_current", "deep-link:allow-get-current"},
                           {"plugin:webview|create_webview_window", "core:webview:allow-create-webview-window"}}) {
    // One argument object with both path and label is passed to every operation; the answer is
    // still the refusal, so the permission check comes before the arguments are used.
    auto r = call("auth-linkedin", cmd, "{ path: '/etc/hostname', label: 'x' }");
    EXPECT_EQ(r["error"], std::string("call refused: ") + cmd +
                              " is not allowed in window \"auth-linkedin\" (it lacks " + perm + ")");
  }
  ASSERT_TRUE(gui::app().request_window_close("auth-linkedin").ok());
  EXPECT_TRUE(gui::wait_until([] { return !gui::app().find_window("auth-linkedin"); }));
}

TEST(Bridge, MainWindowMayUseItsGrants) {
  // uname supplies the values that the os operations must report: machine for the architecture and
  // release for the version.
  struct utsname machine {};
  ASSERT_EQ(::uname(&machine), 0);
  EXPECT_EQ(call("main", "plugin:os|arch")["ok"], machine.machine);
  EXPECT_EQ(call("main", "plugin:os|version")["ok"], machine.release);
  // deep-link get_current answers null in this run.
  EXPECT_EQ(call("main", "plugin:deep-link|get_current")["ok"], nullptr);
  // A file: address is refused, and the error lists the only schemes that shell open accepts.
  EXPECT_EQ(call("main", "plugin:shell|open", "{ path: 'file:///etc/passwd' }")["error"],
            "only http, https, mailto and tel addresses can be opened");
}

TEST(Bridge, FileReadsAreRefusedForEveryPath) {
  // The five paths cover the app's own cookie store, its data directory, a system file, a relative
  // name and the empty string; each read is refused with the same text.
  auto data = gui::home() + "/.local/share/ru.varnel.tolvo";
  for (auto path : {data + "/webview/cookies.sqlite", data, std::string("/etc/hostname"), std::string("notes.txt"),
                    std::string("")}) {
    auto r = call("main", "plugin:fs|read_text_file", "{ path: " + json(path).dump() + " }");
    EXPECT_EQ(r["error"], "forbidden path: " + path + " (no file-system path is permitted)");
    r = call("main", "plugin:fs|write_text_file", "{ path: " + json(path).dump() + ", contents: 'x' }");
    EXPECT_TRUE(r.contains("error"));
  }
}

TEST(Bridge, BadPayloadsAreAnsweredNotCrashing) {
  // Six bad payloads are sent: a cyclic object, bytes, a number, a string, null and a
  // 100000-character args value. A result is pushed for each, so six entries mean every call was
  // answered.
  auto r = gui::eval_json("main", R"(
    const out = [];
    const cyclic = {}; cyclic.self = cyclic;
    for (const p of [cyclic, new Uint8Array([1, 2]), 12, "text", null, { args: "x".repeat(100000) }]) {
      try { await window.tolvo.invoke('agent_status', p); out.push('ok'); } catch (e) { out.push(e.message); }
    }
    return out;)");
  ASSERT_TRUE(r.is_array()) << r.dump();
  // Only the cyclic object's text is pinned: it cannot be serialized, so the page must reject it
  // with an "is not JSON" message.
  EXPECT_NE(r[0].get<std::string>().find("is not JSON"), std::string::npos) << r[0];
  EXPECT_EQ(r.size(), 6u);
}

TEST(Bridge, EveryCommandAndOperationAnswersAnyArgumentShape) {
  // Each call is answered (a value or an error text) and the program keeps running; the
  // dialogs get only shapes they refuse, since any object would open a dialog.
  auto r = gui::eval_json("main", R"(
    const commands = ["agent_start", "agent_pause", "agent_status", "agent_connect", "agent_auth_start",
      "auth_open_window", "auth_export_cookies", "probe_local_models"];
    const ops = ["shell|open", "fs|read_text_file", "fs|write_text_file", "os|arch", "os|locale",
      "deep-link|get_current", "app|version", "window|title", "window|inner_size", "window|set_frame_color", "webview|label",
      "webview|create_webview_window"].map((o) => "plugin:" + o);
    const shapes = [5, "x", [1], true, { args: 5 }, { args: [{}] }, { args: { platform: 5, target: [], baseUrl: {} } },
      { label: 5 }, { label: "x2", width: "huge" }, { label: "x3", url: [1] }, { label: "x4", height: -1 },
      { label: "x5", title: {} }, { path: {} }];
    const out = [];
    const ask = async (cmd, p) => {
      try { await window.tolvo.invoke(cmd, p); return "ok"; } catch (e) { return "error:" + e.message; }
    };
    for (const cmd of [...commands, ...ops]) for (const p of shapes) out.push([cmd, JSON.stringify(p), await ask(cmd, p)]);
    for (const op of ["message", "confirm", "open", "save"])
      for (const p of [5, "x", [1], false]) out.push(["plugin:dialog|" + op, JSON.stringify(p), await ask("plugin:dialog|" + op, p)]);
    return out;)");
  ASSERT_TRUE(r.is_array()) << r.dump();
  std::map<std::string, std::string> answers;
  // Rows are keyed as "name shape-JSON", so single outcomes can be looked up below.
  for (auto& row : r) answers[row[0].get<std::string>() + " " + row[1].get<std::string>()] = row[2];
  EXPECT_EQ(answers["plugin:webview|create_webview_window {\"label\":\"x2\",\"width\":\"huge\"}"],
            "error:width must be a number");
  EXPECT_EQ(answers["plugin:webview|create_webview_window {\"label\":5}"], "error:label must be a text");
  EXPECT_EQ(answers["plugin:webview|create_webview_window {\"label\":\"x3\",\"url\":[1]}"], "error:url must be a text");
  EXPECT_EQ(answers["plugin:webview|create_webview_window {\"label\":\"x4\",\"height\":-1}"],
            "error:height must be between 1 and 16384");
  EXPECT_EQ(answers["plugin:webview|create_webview_window 5"],
            "error:plugin:webview|create_webview_window takes an object of arguments");
  EXPECT_EQ(answers["plugin:dialog|confirm [1]"], "error:plugin:dialog|confirm takes an object of arguments");
  EXPECT_EQ(answers["agent_connect {\"args\":5}"].rfind("error:invalid args `args` for command `agent_connect`", 0),
            0u);
  // Every create_webview_window call with a bad field was refused, so none of the labels x2 to x5
  // opened a window.
  for (auto label : {"x2", "x3", "x4", "x5"}) EXPECT_FALSE(gui::app().find_window(label)) << label;
  // After all those calls the program still answers ordinary calls.
  EXPECT_EQ(call("main", "plugin:app|version")["ok"], "0.1.0");
  EXPECT_EQ(call("main", "agent_status")["ok"], (json{{"state", "idle"}}));
}

TEST(Page, MainWindowStaysOnTheAppsOwnPages) {
  // Loads the index only if the main window is elsewhere, so that the expected address below
  // holds.
  if (gui::eval_json("main", "return location.pathname;") != "/index.html") gui::load("main", "/index.html");
  for (auto target :
       {"about:blank", "about:srcdoc", "data:text/html,x", "https://example.invalid/", "file:///etc/hostname"}) {
    // A navigation that went ahead would end this script before it answers.
    auto r = gui::eval_json("main", "window.marker = 1; location.href = " + json(target).dump() +
                                        "; await new Promise((r) => setTimeout(r, 300)); return location.href;");
    // The script sets a marker, starts a navigation and waits 300 ms; it can only answer if the
    // page stayed, and an unchanged marker shows that the same document is still in place.
    EXPECT_EQ(r, "app://localhost/index.html") << target;
    EXPECT_EQ(gui::eval_json("main", "return window.marker;"), 1) << target;
  }
}

// The page's viewport, which is the whole window when no title strip sits above it.
json viewport() { return gui::eval_json("main", "return [window.innerWidth, window.innerHeight];"); }

TEST(Window, CannotBeMadeSmallerThanItsMinimumAndThePageFillsIt) {
  // The window opens at 1280 by 820, and the page's viewport fills all of it.
  auto size = tolvo::testing::window_size("main");
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->first, 1280);
  EXPECT_EQ(size->second, 820);
  EXPECT_EQ(viewport(), json::array({1280, 820}));
  // Asking for 400 by 300 ends at the 900 by 600 minimum, for both the window and the viewport;
  // the size is then restored for later tests.
  ASSERT_TRUE(tolvo::testing::resize_window("main", 400, 300).ok());
  ASSERT_TRUE(gui::wait_until([] { return viewport() == json::array({900, 600}); })) << viewport();
  size = tolvo::testing::window_size("main");
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->first, 900);
  EXPECT_EQ(size->second, 600);
  ASSERT_TRUE(tolvo::testing::resize_window("main", 1280, 820).ok());
  ASSERT_TRUE(gui::wait_until([] { return viewport() == json::array({1280, 820}); })) << viewport();
}

// The page's theme colour reaches the frame's style rule only as a colour GTK has read.
TEST(Window, FrameTakesAColourOrNothing) {
  // Named, hex and rgba colours are accepted, and so is the empty string, which clears the colour;
  // each one answers null.
  for (auto color : {"#0a0a0c", "white", "rgba(10, 10, 12, 0.5)", ""})
    EXPECT_EQ(call("main", "plugin:window|set_frame_color", "{ color: " + json(color).dump() + " }"),
              json::parse(R"({"ok":null})"))
        << color;
  // Text that would close the style rule and add another one is not a colour GTK can read, so it
  // is refused as a whole.
  EXPECT_EQ(call("main", "plugin:window|set_frame_color", "{ color: 'red; } * { background: blue' }")["error"],
            "not a colour: red; } * { background: blue");
  EXPECT_EQ(call("main", "plugin:window|set_frame_color", "{ color: 5 }")["error"], "color must be a text");
}

// The user's default program for an address starts with the user's own file mask, so what it
// saves (a browser's downloads) is not made private like the app's files.
TEST(Shell, OpensAnAddressInAProgramWithTheUsersFileMask) {
  // This is the file mask the process started with; if it already equals 077, the opener's mask
  // could not show whether the app passed on the user's mask.
  const mode_t started = tolvo::started_file_mask();
  if (started == 077) GTEST_SKIP() << "started with the private mask itself";
  const std::string home = gui::home(), probe = home + "/opener.sh", seen = home + "/opener-mask";
  // The probe writes the mask to a .part file and then renames it, so the file the wait below
  // looks for only appears once it is complete.
  std::ofstream(probe) << "#!/bin/sh\numask > '" << seen << ".part' && mv '" << seen << ".part' '" << seen << "'\n";
  std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(home + "/.local/share/applications");
  // The desktop entry and mimeapps.list make the probe the default handler for tel: addresses
  // under the test's home.
  std::ofstream(home + "/.local/share/applications/tolvo-test-opener.desktop")
      << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << probe
      << " %u\nMimeType=x-scheme-handler/tel;\nNoDisplay=true\n";
  std::filesystem::create_directories(home + "/.config");
  std::ofstream(home + "/.config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/tel=tolvo-test-opener.desktop\n";

  EXPECT_EQ(call("main", "plugin:shell|open", "{ path: 'tel:+70000000000' }"), json::parse(R"({"ok":null})"));
  ASSERT_TRUE(gui::wait_until([&] { return std::filesystem::exists(seen); }));
  char want[8];
  // The started mask is formatted as four octal digits, the way sh's umask prints it; for example,
  // 022 becomes "0022".
  std::snprintf(want, sizeof want, "%04o", static_cast<unsigned>(started));
  std::ifstream in(seen);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, want);
}

TEST(Dialogs, AskInRussianAndAnswerThePageLater) {
  for (bool accept : {true, false}) {
    // The page's confirm returns a promise, so the test reads the answer from window.answer once
    // the dialog has been handled.
    gui::eval("main", "window.answer = undefined; confirm('Выйти?').then((v) => { window.answer = v; }); return null;");
    // labels starts out failed, so wait_until keeps trying until a dialog is there to be answered;
    // the call returns the dialog's button labels.
    tolvo::Result<std::vector<std::string>> labels = tolvo::fail("not yet");
    ASSERT_TRUE(gui::wait_until([&] { return (labels = tolvo::testing::answer_dialog(accept)).ok(); }));
    EXPECT_EQ(*labels, (std::vector<std::string>{"Отмена", "ОК"}));
    ASSERT_TRUE(
        gui::wait_until([&] { return gui::eval_json("main", "return window.answer ?? null;") == json(accept); }));
  }
  // A fresh question answers a stray Enter or Space, as Escape, with "Отмена".
  for (const char* key : {"Return", "space", "Escape"}) {
    SCOPED_TRACE(key);
    gui::eval("main", "window.answer = undefined; confirm('Выйти?').then((v) => { window.answer = v; }); return null;");
    // A key press is retried until the new dialog is there to receive it; the page's answer is
    // then awaited until it is no longer null.
    ASSERT_TRUE(gui::wait_until([&] { return tolvo::testing::press_key_on_dialog(key).ok(); }));
    json answer;
    ASSERT_TRUE(
        gui::wait_until([&] { return !(answer = gui::eval_json("main", "return window.answer ?? null;")).is_null(); }));
    EXPECT_EQ(answer, false);
  }
  // An alert offers only the one ОК button.
  gui::eval("main", "alert('Готово'); return null;");
  tolvo::Result<std::vector<std::string>> labels = tolvo::fail("not yet");
  ASSERT_TRUE(gui::wait_until([&] { return (labels = tolvo::testing::answer_dialog(true)).ok(); }));
  EXPECT_EQ(*labels, (std::vector<std::string>{"ОК"}));
}

}  // namespace
