// The page bridge, as injected into the app's own pages. The message handler lives in an
// isolated script world, so page content (and cross-origin frames) cannot reach it. The
// main-world shim hands each call to it by a synchronous event on this window, which no
// other frame can dispatch, and hears the answer the same way: no task between the two.
// Each side keeps one event object and re-initialises it for every call, so a call makes
// no event and no wrapper of one in either world (a fresh one only for a nested call).
// A call is "ID HEADER" or "ID HEADER\nPAYLOAD" (the payload's JSON text, encoded once);
// an answer "ID 1 VALUE" or "ID 0 ERROR".
#pragma once

namespace tolvo::bridge {

// The isolated script world that holds the message handler.
inline constexpr const char* kWorld = "tolvo-bridge";

// Both scripts' %SENDER%: sender(type) gives the function that dispatches a text as an
// event of that type on this window, one event object re-initialised each time (a fresh
// one when a listener sends while that one is being dispatched).
inline constexpr const char* kSender = R"JS(const sender = (type) => {
    const event = new CustomEvent(type);
    let busy = false;
    return (detail) => {
      if (busy) {
        window.dispatchEvent(new CustomEvent(type, { detail }));
        return;
      }
      busy = true;
      try {
        event.initCustomEvent(type, false, false, detail);
        window.dispatchEvent(event);
      } finally {
        busy = false;
      }
    };
  };)JS";

// Main world. %KEY% is the run's call key.
inline constexpr const char* kShim = R"JS((() => {
  const KEY = "%KEY%";
  if (window.tolvo) return;
  let next = 1;
  const pending = new Map();
  const listeners = new Map();
  const head = '{"key":"' + KEY + '","cmd":';
  %SENDER%
  const send = sender("tolvo:call");
  window.addEventListener("tolvo:answer", (e) => {
    const d = e.detail;
    if (typeof d !== "string") return;
    const cut = d.indexOf(" ");
    const id = Number(d.slice(0, cut));
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    const body = d.slice(cut + 3);
    if (d[cut + 1] !== "1") {
      p.reject(new Error(body));
      return;
    }
    try {
      p.resolve(JSON.parse(body));
    } catch (err) {
      p.reject(err);
    }
  });
  const invoke = (command, payload) =>
    new Promise((resolve, reject) => {
      const bytes = payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
      const name = JSON.stringify(String(command));
      let call;
      if (bytes) {
        call = head + name + ',"bytes":true}';
      } else {
        let text = "{}";
        try {
          if (payload !== undefined) text = JSON.stringify(payload);
        } catch (err) {
          reject(new Error("the payload of " + command + " is not JSON: " + err.message));
          return;
        }
        if (text === undefined) text = "null";
        call = head + name + "}\n" + text;
      }
      const id = next++;
      pending.set(id, { resolve, reject });
      send(id + " " + call);
    });
  const hand = (set, event, payload) => {
    for (const entry of [...set]) {
      try {
        entry.callback({ event, payload });
      } catch (err) {
        console.error(err);
      }
    }
  };
  // Events of a name this page has never listened to are kept, in order, and handed to
  // its first listeners in a task of their own, so every listener registered with the
  // first one hears them: a reloaded page would otherwise lose what came between the
  // old page's unload and its own listening. A page that never listens to a name keeps
  // at most KEEP_MAX events in all.
  const KEEP_MAX = 10000;
  const kept = new Map();
  let keptCount = 0;
  const release = (name) => {
    const list = kept.get(name);
    kept.delete(name);
    keptCount -= list.length;
    for (const payload of list) hand(listeners.get(name), name, payload);
  };
  const listen = (event, callback) => {
    const name = String(event);
    if (!listeners.has(name)) {
      listeners.set(name, new Set());
      if (kept.has(name)) setTimeout(() => release(name), 0);
    }
    const entry = { callback };
    listeners.get(name).add(entry);
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    });
  };
  Object.defineProperty(window, "__tolvo_events_" + KEY, {
    value: (batch) => {
      for (const [event, payload] of batch) {
        const set = listeners.get(event);
        const list = kept.size === 0 ? undefined : kept.get(event);
        if (list !== undefined) {
          // Behind those kept; once listened to, until they are handed over, whatever the bound.
          if (set !== undefined || keptCount < KEEP_MAX) {
            list.push(payload);
            keptCount++;
          }
        } else if (set !== undefined) {
          hand(set, event, payload);
        } else if (keptCount < KEEP_MAX) {
          kept.set(event, [payload]);
          keptCount++;
        }
      }
    },
  });
  Object.defineProperty(window, "tolvo", { value: Object.freeze({ invoke, listen }), enumerable: true });
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const region = e.target.closest(".drag, .no-drag");
    if (!region || !region.classList.contains("drag")) return;
    if (e.target.closest("button, a, input, textarea, select, [contenteditable]")) return;
    invoke("plugin:window|start_dragging", {}).catch(() => {});
  });
  // The page's theme colour paints the window's frame, where GTK draws one. WebKit's own
  // report of it never comes when the view does not composite, so the head is watched.
  let frameColor;
  const followThemeColor = () => {
    const meta = document.head.querySelector('meta[name="theme-color"]');
    const color = meta ? meta.content.trim() : "";
    if (color === frameColor) return;
    frameColor = color;
    invoke("plugin:window|set_frame_color", { color }).catch((err) => console.error(err));
  };
  document.addEventListener("DOMContentLoaded", () => {
    if (!document.head) return;
    new MutationObserver(followThemeColor).observe(document.head, {
      subtree: true, childList: true, attributes: true, attributeFilter: ["name", "content"] });
    followThemeColor();
  }, { once: true });
})();
)JS";

// Isolated world: the only code that can reach the native message handler. %ORIGIN% is
// the origin of the app's pages, port included; on any other it does nothing. A call
// posted from another frame is refused with the reason and goes no further.
inline constexpr const char* kIsolated = R"JS((() => {
  const ORIGIN = "%ORIGIN%";
  if (location.origin !== ORIGIN) return;
  const handler = window.webkit.messageHandlers.tolvo;
  %SENDER%
  const send = sender("tolvo:answer");
  window.addEventListener("tolvo:call", (e) => {
    const d = e.detail;
    if (typeof d !== "string") return;
    const cut = d.indexOf(" ");
    const id = d.slice(0, cut);
    const answer = (text) => send(id + text);
    handler.postMessage(d.slice(cut + 1)).then(
      (v) => answer(" 1 " + v),
      (err) => answer(" 0 " + String(err && err.message !== undefined ? err.message : err)));
  });
  window.addEventListener("message", (e) => {
    const d = e.data;
    if (!d || typeof d !== "object" || !("tolvoCall" in d)) return;
    if (e.source === window && e.origin === ORIGIN) return;
    try {
      if (e.source && typeof d.id === "number")
        e.source.postMessage({ tolvoReply: d.tolvoCall, id: d.id, ok: false,
          error: "call refused: " + String(d.cmd) + " was sent from a frame that is not the app's own page" }, "*");
    } catch (_) {}
  });
})();
)JS";

}  // namespace tolvo::bridge
