// The agent's one HTTP client (board API, model servers, backend): a whole
// request under one time limit, a bounded reply body, and the test
// certificate trusted only for the job-site table's hosts.

import http from 'node:http';
import https from 'node:https';
import type { Trust } from './trust.js';
import { ca_for } from './trust.js';
import { Stopped } from './time.js';

export interface HttpRequest {
  method: 'GET' | 'POST';
  url: string;
  headers?: Record<string, string>;
  body?: string;
  timeout_ms: number;
  signal?: AbortSignal;
}

export interface HttpReply {
  status: number;
  headers: http.IncomingHttpHeaders;
  text: string;
}

export class HttpError extends Error {
  constructor(
    message: string,
    readonly kind: 'timeout' | 'network' | 'too_large',
  ) {
    super(message);
  }
}

const MAX_BODY = 16 * 1024 * 1024;

let trust: Trust | null = null;

export function set_trust(t: Trust | null): void {
  trust = t;
}

export function http_request(req: HttpRequest): Promise<HttpReply> {
  return new Promise((resolve, reject) => {
    let url: URL;
    try {
      url = new URL(req.url);
    } catch {
      reject(new HttpError(`bad URL: ${req.url}`, 'network'));
      return;
    }
    const secure = url.protocol === 'https:';
    if (!secure && url.protocol !== 'http:') {
      reject(new HttpError(`unsupported URL scheme: ${url.protocol}`, 'network'));
      return;
    }
    const headers: Record<string, string> = { ...(req.headers ?? {}) };
    if (req.body !== undefined) headers['Content-Length'] = String(Buffer.byteLength(req.body));
    const options: https.RequestOptions = {
      method: req.method,
      headers,
      agent: false,
    };
    if (secure) {
      const ca = ca_for(trust, url.hostname);
      if (ca) options.ca = ca;
    }
    let settled = false;
    const finish = (fn: () => void): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      req.signal?.removeEventListener('abort', on_abort);
      fn();
    };
    const client = (secure ? https : http).request(url, options, (res) => {
      const chunks: Buffer[] = [];
      let size = 0;
      res.on('data', (c: Buffer) => {
        size += c.length;
        if (size > MAX_BODY) {
          finish(() => reject(new HttpError(`reply from ${url.host} is too large`, 'too_large')));
          res.destroy();
          return;
        }
        chunks.push(c);
      });
      res.on('end', () =>
        finish(() =>
          resolve({
            status: res.statusCode ?? 0,
            headers: res.headers,
            text: Buffer.concat(chunks).toString('utf8'),
          }),
        ),
      );
      res.on('error', (e) => finish(() => reject(new HttpError(e.message, 'network'))));
    });
    const timer = setTimeout(() => {
      finish(() =>
        reject(new HttpError(`no answer from ${url.host} within ${req.timeout_ms} ms`, 'timeout')),
      );
      client.destroy();
    }, req.timeout_ms);
    const on_abort = (): void => {
      // Cancelled because the agent is stopping: not a failure of the peer.
      finish(() => reject(new Stopped()));
      client.destroy();
    };
    if (req.signal?.aborted) {
      on_abort();
      return;
    }
    req.signal?.addEventListener('abort', on_abort, { once: true });
    client.on('error', (e) =>
      finish(() => reject(new HttpError(`${url.host}: ${e.message}`, 'network'))),
    );
    if (req.body !== undefined) client.write(req.body);
    client.end();
  });
}

export function json_or_null(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
