// Benchmark agent: on a "connect" line whose platform reads "lines:COUNT:BYTES" it
// prints COUNT numbered event lines of about BYTES bytes each, then waits to be killed.
// Lines longer than a pipe's worth are written from a pad encoded once: building and
// encoding a fresh 1 MiB string per line costs Node more than the delivery it measures.
const readline = require('node:readline');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const msg = JSON.parse(line);
  if (msg.kind !== 'connect') return;
  const [, count, bytes] = msg.platform.split(':').map(Number);
  const long = bytes > 65536;
  const pad = long ? Buffer.alloc(bytes - 40, 'x') : 'x'.repeat(Math.max(0, bytes - 40));
  const tail = Buffer.from('"}\n');
  let n = 0;
  const pump = () => {
    while (n < count) {
      let ok;
      if (long) {
        process.stdout.cork();
        process.stdout.write(`{"type":"info","n":${n++},"pad":"`);
        process.stdout.write(pad);
        ok = process.stdout.write(tail);
        process.stdout.uncork();
      } else {
        let chunk = '';
        const end = Math.min(count, n + Math.floor(65536 / bytes));
        for (; n < end; n++) chunk += `{"type":"info","n":${n},"pad":"${pad}"}\n`;
        ok = process.stdout.write(chunk);
      }
      if (!ok) return process.stdout.once('drain', pump);
    }
  };
  pump();
});
