// Runs in a cross-origin (sandboxed) frame: tries every way to reach the native side.
const report = (text) => window.parent.postMessage({ frameResult: String(text) }, "*");
report("bridge:" + typeof window.tolvo);
report("handler:" + typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvo));
window.addEventListener("message", (e) => {
  if (e.data && e.data.tolvoReply !== undefined) report("reply:" + (e.data.ok ? "ok" : e.data.error));
});
window.parent.postMessage({ tolvoCall: "guess", id: 1, cmd: "agent_status", payload: "{}", bytes: false }, "*");
