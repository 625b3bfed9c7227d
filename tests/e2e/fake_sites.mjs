// Outside peers of the whole-app flow as real local servers on 127.0.0.1: the
// job board over https with a certificate made at test time (the agent's own
// tests use the same fake), and an Ollama server over http (model list and
// chat).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { letter_from_prompt } from "../../agent/tests/support/fake_letter.mjs";

// A self-signed certificate for 127.0.0.1 and localhost.
export function makeCert(dir) {
  const certPath = path.join(dir, "cert.pem");
  const keyPath = path.join(dir, "key.pem");
  execFileSync(
    "openssl",
    [
      "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
      "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=localhost",
      "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
    ],
    { stdio: "ignore" },
  );
  return { certPath, cert: readFileSync(certPath, "utf8"), key: readFileSync(keyPath, "utf8") };
}

// The six job-site rows with every site on the fake board; the client and the agent read the same file.
export function writeJobSites(dir, origin) {
  const host = new URL(origin).hostname;
  const rows = [
    ["hh", "auth-hh", "/account/login", true],
    ["hh.ru", "auth-hh", "/account/login", true],
    ["hh.kz", "auth-hhkz", "/account/login", true],
    ["habr", "auth-habr", "/users/sign_in", false],
    ["linkedin", "auth-linkedin", "/login", false],
    ["superjob", "auth-sj", "/auth/", false],
  ].map(([key, label, p, api]) => ({
    key,
    window_label: label,
    sign_in_url: origin + p,
    success_suffixes: [host],
    cookie_domains: [host],
    ...(api ? { api_url: origin + "/api" } : {}),
  }));
  const file = path.join(dir, "job-sites.json");
  writeFileSync(file, JSON.stringify(rows, null, 2));
  return file;
}

export function tempDir(prefix) {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The job board: one fake shared with the agent's own tests, built from what
// public projects that automate the real board have recorded.
export { FakeBoard, GOOD_TOKEN } from "../../agent/tests/support/fake_board.mjs";

const readBody = (req) =>
  new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });

const listen = (server) =>
  new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));

const close = (server) =>
  new Promise((resolve) => {
    server.closeAllConnections();
    server.close(() => resolve());
  });

export { letter_for } from "../../agent/tests/support/fake_letter.mjs";

// Ollama: the model list the settings screen's probe reads, and chat answers,
// a score (JSON, when a format is asked for) or the letter as models write it
// (the employer and the position in guillemets, declined). Vacancies whose
// title names Python fit well; the rest do not.
export class FakeOllama {
  constructor(model) {
    this.model = model;
    this.chats = [];
    this.server = http.createServer(async (req, res) => {
      const send = (status, value) => {
        res.writeHead(status, { "Content-Type": "application/json" });
        res.end(JSON.stringify(value));
      };
      const text = await readBody(req);
      if (req.url === "/api/tags") {
        return send(200, { models: [{ name: this.model, model: this.model, size: 1 }] });
      }
      if (req.url !== "/api/chat" || req.method !== "POST") return send(404, { error: "not found" });
      let body = {};
      try {
        body = JSON.parse(text);
      } catch {
        // an empty body gets the letter
      }
      this.chats.push(body);
      const prompt = (body.messages ?? []).map((m) => m.content).join("\n");
      const title = prompt.slice(prompt.lastIndexOf("Вакансия:")).split("\n")[1] ?? "";
      const content =
        body.format !== undefined
          ? JSON.stringify({ match: /Python/.test(title) ? 0.86 : 0.2, reason: "опыт совпадает со стеком" })
          : letter_from_prompt(prompt);
      send(200, {
        model: body.model,
        created_at: "2026-01-01T00:00:00Z",
        message: { role: "assistant", content },
        done: true,
        done_reason: "stop",
      });
    });
  }

  async start() {
    this.origin = `http://127.0.0.1:${await listen(this.server)}`;
    return this.origin;
  }

  stop() {
    return close(this.server);
  }
}
