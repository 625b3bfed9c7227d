// The agent's whole-file writes: private, never through a planted link, and no
// temporary file left behind when the write fails.

import assert from 'node:assert/strict';
import {
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { write_private_file } from '../src/private_file.js';
import { temp_dir } from './support/agent_process.js';

test('a private file is written whole, 0600, and a planted link is not followed', () => {
  const dir = temp_dir();
  const outside = join(temp_dir(), 'victim');
  writeFileSync(outside, 'keep');
  const path = join(dir, 'auth-hh.json');
  // The names an older version used: its pid, and a few around it.
  for (let pid = process.pid - 2; pid <= process.pid + 2; pid++)
    symlinkSync(outside, `${path}.tmp-${pid}`);
  write_private_file(path, '{"cookies":[]}');
  write_private_file(path, '{"cookies":[1]}');
  assert.equal(readFileSync(path, 'utf8'), '{"cookies":[1]}');
  assert.equal(statSync(path).mode & 0o777, 0o600);
  assert.equal(readFileSync(outside, 'utf8'), 'keep');
  assert.equal(readdirSync(dir).length, 1 + 5);
});

test('a failing write leaves no temporary file', () => {
  const dir = temp_dir();
  const taken = join(dir, 'agent-state.json');
  mkdirSync(taken); // a folder where the file should go: the rename fails
  assert.throws(() => write_private_file(taken, 'x'));
  assert.deepEqual(readdirSync(dir), ['agent-state.json']);
  assert.throws(() => write_private_file(join(dir, 'none', 'f.json'), 'x'));
  assert.deepEqual(readdirSync(dir), ['agent-state.json']);
});
