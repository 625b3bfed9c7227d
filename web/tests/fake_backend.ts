// A stand-in for the maker's backend (and, through it, local model servers):
// a real HTTP server on 127.0.0.1 that records every request and answers
// from a table the test fills. A path with no answer gets 404.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface SeenRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingMessage["headers"];
  body: string;
}

export type Answer = (req: SeenRequest, res: ServerResponse) => void;

export interface FakeBackend {
  url: string;
  requests: SeenRequest[];
  /** Answers for a path (without its query). */
  answer(path: string, answer: Answer): void;
  /** Resolves when the next request has arrived. */
  nextRequest(): Promise<SeenRequest>;
  close(): Promise<void>;
}

export function json(status: number, value: unknown): Answer {
  return (_req, res) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(value));
  };
}

export function text(status: number, body: string): Answer {
  return (_req, res) => {
    res.writeHead(status, { "Content-Type": "text/plain" });
    res.end(body);
  };
}

export async function startFakeBackend(): Promise<FakeBackend> {
  const answers = new Map<string, Answer>();
  const waiting: Array<(r: SeenRequest) => void> = [];
  const open = new Set<ServerResponse>();
  const requests: SeenRequest[] = [];
  const server = createServer((req, res) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (chunk: string) => (body += chunk));
    req.on("end", () => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      const seen: SeenRequest = {
        method: req.method ?? "",
        path: url.pathname,
        query: url.searchParams,
        headers: req.headers,
        body,
      };
      requests.push(seen);
      open.add(res);
      res.on("close", () => open.delete(res));
      waiting.shift()?.(seen);
      const answer = answers.get(url.pathname);
      if (answer) answer(seen, res);
      else text(404, "no such path")(seen, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    answer: (path, answer) => answers.set(path, answer),
    nextRequest: () => new Promise((resolve) => waiting.push(resolve)),
    close: () =>
      new Promise((resolve) => {
        for (const res of open) res.destroy();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
