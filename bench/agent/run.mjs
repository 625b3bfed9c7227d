// Agent figures: start-up to first answer, and the cost of the atomic state
// write (it runs after every change) as the remembered vacancies grow.
// Needs a built agent: (cd agent && npm ci && npm run build).

import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const agent_dir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'agent');
const { AgentState } = await import(join(agent_dir, 'dist', 'agent_state.js'));

function first_answer() {
  return new Promise((done, fail) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(process.execPath, [join(agent_dir, 'dist', 'index.js')], { stdio: ['pipe', 'pipe', 'ignore'] });
    child.stdout.once('data', () => {
      done(Number(process.hrtime.bigint() - t0) / 1e6);
      child.stdin.end();
    });
    child.on('error', fail);
    child.stdin.write(JSON.stringify({ kind: 'connect', platform: 'linkedin', storageDir: tmpdir() }) + '\n');
  });
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const starts = [];
for (let i = 0; i < 10; i++) starts.push(await first_answer());
console.log(`start-up to first event: median ${median(starts).toFixed(1)} ms over ${starts.length} runs`);

for (const n of [100, 5000, 20000]) {
  const { state } = AgentState.open(mkdtempSync(join(tmpdir(), 'tolvo-bench-')));
  for (let i = 0; i < n; i++) {
    // fill without writing each time
    state['data'].vacancies[`hh:${100000 + i}`] = {
      status: 'low_match',
      title: `Python-разработчик · ООО Компания ${i}`,
      match: 0.3,
      profileId: 'p_1',
      at: new Date().toISOString(),
    };
  }
  const times = [];
  for (let i = 0; i < 20; i++) {
    const t0 = process.hrtime.bigint();
    state.save();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  console.log(`state write with ${n} vacancies: median ${median(times).toFixed(2)} ms`);
}
