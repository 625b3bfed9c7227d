window.frameResults = [];
window.addEventListener("message", (e) => {
  if (e.data && e.data.frameResult !== undefined) window.frameResults.push(e.data.frameResult);
});
