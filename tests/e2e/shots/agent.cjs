#!/usr/bin/env node
// A stand-in agent for the app's screenshots: on "start" it reports a short
// cycle of work, or, with TOLVO_SHOT_FAILING set, a cycle whose every step
// fails, and then waits to be stopped.
const readline = require('node:readline');

const emit = (event) => process.stdout.write(JSON.stringify(event) + '\n');
const later = (ms) => new Date(Date.now() + ms).toISOString();

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const msg = JSON.parse(line);
  if (msg.kind !== 'start') return;
  const site = msg.platforms[0];
  if (process.env.TOLVO_SHOT_FAILING) {
    emit({ type: 'error', message: `${site}: поиск не удался: сайт не отвечает` });
    emit({ type: 'error', message: 'Движок не отвечает: LM Studio на http://localhost:1234 не запущен' });
    emit({ type: 'wait', nextRunAt: later(15 * 60_000), reason: 'пауза между циклами' });
    return;
  }
  emit({ type: 'scan', source: site, found: 24 });
  emit({ type: 'match', vacancy: 'Senior iOS Engineer', company: 'Тинькофф', salary: 'от 400 000 ₽', match: 0.92 });
  emit({ type: 'letter', vacancy: 'Senior iOS Engineer', words: 164, latencyMs: 6400 });
  emit({ type: 'send', vacancy: 'Senior iOS Engineer', at: new Date().toISOString(), dryRun: true });
  emit({ type: 'match', vacancy: 'iOS Lead', company: 'Авито', salary: 'от 450 000 ₽', match: 0.88 });
  emit({ type: 'letter', vacancy: 'iOS Lead', words: 171, latencyMs: 7100 });
  emit({ type: 'send', vacancy: 'iOS Lead', at: new Date().toISOString(), dryRun: true });
  emit({ type: 'wait', nextRunAt: later(15 * 60_000), reason: 'пауза между циклами' });
});
