// TOLVO_TRUST_CERT: a PEM certificate that the agent accepts, besides the
// usual roots, for the hosts of the job-site table only (tests serve fake
// sites over https with a certificate made at test time).

import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { rootCertificates } from 'node:tls';
import type { JobSiteTable } from './job_sites.js';

export interface Trust {
  pem: string;
  // base64 SHA-256 of the certificate's public key, the form Chromium pins.
  spki_sha256: string;
  sites: JobSiteTable;
}

export function load_trust(
  sites: JobSiteTable,
  env: NodeJS.ProcessEnv = process.env,
): Trust | null {
  const path = env.TOLVO_TRUST_CERT;
  if (path === undefined || path === '') return null;
  let pem: string;
  let cert: X509Certificate;
  try {
    pem = readFileSync(path, 'utf8');
    cert = new X509Certificate(pem);
  } catch (e) {
    throw new Error(
      `TOLVO_TRUST_CERT (${path}): not a readable PEM certificate: ${(e as Error).message}`,
    );
  }
  const spki = cert.publicKey.export({ type: 'spki', format: 'der' });
  return { pem, spki_sha256: createHash('sha256').update(spki).digest('base64'), sites };
}

// Certificate authorities for an https request to host, or undefined for the defaults.
export function ca_for(trust: Trust | null, host: string): string[] | undefined {
  if (!trust || !trust.sites.host_allowed(host)) return undefined;
  return [...rootCertificates, trust.pem];
}
