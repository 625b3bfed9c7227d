#!/usr/bin/env node
// Answers a "start" line with three events and then waits to be stopped.
const readline = require('node:readline');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const msg = JSON.parse(line);
  if (msg.kind !== 'start') return;
  for (let i = 0; i < 3; i++) process.stdout.write(JSON.stringify({ type: 'scan', source: msg.platforms[0], found: i }) + '\n');
  process.stderr.write('started\n');
});
