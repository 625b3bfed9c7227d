// The page bridge, as injected into the app's own pages. The message handler lives in an
// isolated script world, so page content (and cross-origin frames) cannot reach it; the
// main-world shim talks to it with window.postMessage from this window only.
#pragma once

namespace tolvo::bridge {

// The isolated script world that holds the message handler.
inline constexpr const char* kWorld = "tolvo-bridge";

// Main world. %KEY% is the run's call key; %ORIGIN% (in both) the origin of the app's pages.
inline constexpr const char* kShim = R"JS((() => {
  const KEY = "%KEY%";
  const ORIGIN = "%ORIGIN%";
  if (window.tolvo) return;
  let next = 1;
  const pending = new Map();
  const listeners = new Map();
  window.addEventListener("message", (e) => {
    if (e.source !== window || e.origin !== ORIGIN) return;
    const d = e.data;
    if (!d || typeof d !== "object" || d.tolvoReply !== KEY) return;
    const p = pending.get(d.id);
    if (!p) return;
    pending.delete(d.id);
    if (d.ok) p.resolve(d.value);
    else p.reject(new Error(d.error));
  });
  const invoke = (command, payload) =>
    new Promise((resolve, reject) => {
      const id = next++;
      const bytes = payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
      let text = null;
      if (!bytes) {
        try {
          text = JSON.stringify(payload === undefined ? {} : payload);
        } catch (err) {
          reject(new Error("the payload of " + command + " is not JSON: " + err.message));
          return;
        }
        if (text === undefined) text = "null";
      }
      pending.set(id, { resolve, reject });
      window.postMessage({ tolvoCall: KEY, id, cmd: String(command), payload: text, bytes }, ORIGIN);
    });
  const listen = (event, callback) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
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
        if (!set) continue;
        for (const entry of [...set]) {
          try {
            entry.callback({ event, payload });
          } catch (err) {
            console.error(err);
          }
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
})();
)JS";

// Isolated world: the only code that can reach the native message handler.
inline constexpr const char* kIsolated = R"JS((() => {
  const ORIGIN = "%ORIGIN%";
  window.addEventListener("message", (e) => {
    const d = e.data;
    if (!d || typeof d !== "object" || !("tolvoCall" in d)) return;
    if (e.source !== window || e.origin !== ORIGIN) {
      try {
        if (e.source && typeof d.id === "number")
          e.source.postMessage({ tolvoReply: d.tolvoCall, id: d.id, ok: false,
            error: "call refused: " + String(d.cmd) + " was sent from a frame that is not the app's own page" }, "*");
      } catch (_) {}
      return;
    }
    const message = JSON.stringify({ key: d.tolvoCall, cmd: d.cmd, payload: d.payload, bytes: !!d.bytes });
    window.webkit.messageHandlers.tolvo.postMessage(message).then(
      (v) => window.postMessage({ tolvoReply: d.tolvoCall, id: d.id, ok: true, value: JSON.parse(v) }, ORIGIN),
      (err) => window.postMessage({ tolvoReply: d.tolvoCall, id: d.id, ok: false,
        error: String(err && err.message !== undefined ? err.message : err) }, ORIGIN));
  });
})();
)JS";

}  // namespace tolvo::bridge
