// A self-signed certificate for 127.0.0.1 and localhost, made at test time.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface TestCert {
  cert_path: string;
  cert: string;
  key: string;
}

let made: TestCert | undefined;

export function test_cert(): TestCert {
  if (made) return made;
  const dir = mkdtempSync(join(tmpdir(), 'tolvo-cert-'));
  const cert_path = join(dir, 'cert.pem');
  const key_path = join(dir, 'key.pem');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-keyout',
      key_path,
      '-out',
      cert_path,
      '-days',
      '2',
      '-subj',
      '/CN=localhost',
      '-addext',
      'subjectAltName=IP:127.0.0.1,DNS:localhost',
    ],
    { stdio: 'ignore' },
  );
  made = { cert_path, cert: readFileSync(cert_path, 'utf8'), key: readFileSync(key_path, 'utf8') };
  return made;
}
