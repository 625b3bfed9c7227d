// Benchmark agent: on a "connect" line whose platform reads "lines:COUNT:BYTES" it
// prints COUNT numbered event lines of about BYTES bytes each, then waits to be killed.
const readline = require('node:readline');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const msg = JSON.parse(line);
  if (msg.kind !== 'connect') return;
  const [, count, bytes] = msg.platform.split(':').map(Number);
  const pad = 'x'.repeat(Math.max(0, bytes - 40));
  let n = 0;
  const pump = () => {
    while (n < count) {
      let chunk = '';
      const end = Math.min(count, n + Math.max(1, Math.floor(65536 / bytes)));
      for (; n < end; n++) chunk += `{"type":"info","n":${n},"pad":"${pad}"}\n`;
      if (!process.stdout.write(chunk)) return process.stdout.once('drain', pump);
    }
  };
  pump();
});
