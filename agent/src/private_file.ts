// Whole-file writes of the agent's private files (storage-state files, its memory):
// a temporary file created exclusively under an unpredictable name (so a planted file
// or link is never followed), mode 0600, renamed over the path; any failure removes it.

import { randomBytes } from 'node:crypto';
import { closeSync, fsyncSync, openSync, renameSync, unlinkSync, writeSync } from 'node:fs';

export function write_private_file(path: string, text: string): void {
  const tmp = `${path}.tmp-${randomBytes(12).toString('hex')}`;
  const fd = openSync(tmp, 'wx', 0o600);
  let closed = false;
  try {
    const bytes = Buffer.from(text);
    let off = 0;
    while (off < bytes.length) off += writeSync(fd, bytes, off);
    fsyncSync(fd);
    closed = true;
    closeSync(fd);
    renameSync(tmp, path);
  } catch (e) {
    if (!closed) {
      try {
        closeSync(fd);
      } catch {
        /* already failing */
      }
    }
    try {
      unlinkSync(tmp);
    } catch {
      /* never created or already gone */
    }
    throw e;
  }
}
