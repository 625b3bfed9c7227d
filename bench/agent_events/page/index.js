// Counts agent events and raw evaluations, checks their order, and notes when the
// first and when the expected number have arrived.
window.bench = { expected: 0, count: 0, bad: 0, bytes: 0, t0: 0, tFirst: 0, t1: 0, done: null };
const arrive = (n, size) => {
  const b = window.bench;
  if (n !== b.count) b.bad++;
  if (b.count === 0) b.tFirst = performance.now();
  b.count++;
  b.bytes += size;
  if (b.count === b.expected) {
    b.t1 = performance.now();
    if (b.done) b.done();
  }
};
window.benchReset = (expected) => {
  window.bench = { expected, count: 0, bad: 0, bytes: 0, t0: performance.now(), tFirst: 0, t1: 0, done: null };
  return new Promise((resolve) => { window.bench.done = resolve; });
};
window.tolvo.listen('agent://event', (e) => arrive(e.payload.n, e.payload.pad.length + 40));
window.rawEvent = (p) => arrive(p.n, p.pad.length + 40);
