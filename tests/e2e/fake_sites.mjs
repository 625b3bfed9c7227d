// Outside peers of the whole-app flow as real local servers on 127.0.0.1: the
// job board over https with a certificate made at test time (its public
// vacancy API under /api, its sign-in page, vacancy pages, response form and
// responses list, in the shapes the agent's own fakes use), and an Ollama
// server over http (model list and chat). The board logs every request and
// every application it takes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import os from "node:os";
import path from "node:path";

export const GOOD_TOKEN = "good-token";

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

const AREAS = [{ id: "1", text: "Москва" }];

const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);

const page = (title, body) =>
  `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;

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

export class FakeBoard {
  // vacancies: { id, name, employer, city, salary?, description }; invitations: { id, vacancy, company, date }.
  constructor(cert, vacancies, invitations) {
    this.vacancies = vacancies;
    this.invitations = invitations;
    this.applications = [];
    this.requests = [];
    this.server = https.createServer({ cert: cert.cert, key: cert.key }, (req, res) => {
      this.route(req, res).catch((e) => {
        res.statusCode = 500;
        res.end(String(e));
      });
    });
  }

  async start() {
    this.origin = `https://127.0.0.1:${await listen(this.server)}`;
    return this.origin;
  }

  stop() {
    return close(this.server);
  }

  reset() {
    this.applications = [];
    this.requests = [];
  }

  signedIn(req) {
    return (req.headers.cookie ?? "").split(/;\s*/).includes(`hhtoken=${GOOD_TOKEN}`);
  }

  apiItem(v) {
    return {
      id: v.id,
      name: v.name,
      area: { id: AREAS.find((a) => a.text === v.city)?.id ?? "99", name: v.city },
      salary: v.salary ? { from: v.salary.from ?? null, to: v.salary.to ?? null, currency: "RUR", gross: false } : null,
      type: { id: "open", name: "Открытая" },
      response_url: null,
      has_test: false,
      response_letter_required: false,
      archived: false,
      alternate_url: `${this.origin}/vacancy/${v.id}`,
      apply_alternate_url: `${this.origin}/applicant/vacancy_response?vacancyId=${v.id}`,
      employer: { id: `e${v.id}`, name: v.employer },
      snippet: { requirement: v.description.slice(0, 80), responsibility: null },
      schedule: { id: "fullDay", name: "Полный день" },
    };
  }

  async route(req, res) {
    const url = new URL(req.url ?? "/", this.origin);
    const p = url.pathname;
    this.requests.push({
      method: req.method,
      path: p,
      search: url.search,
      signedIn: this.signedIn(req),
      userAgent: req.headers["user-agent"] ?? "",
    });
    const json = (status, body) => {
      res.writeHead(status, { "Content-Type": "application/json; charset=utf-8" });
      res.end(JSON.stringify(body));
    };
    const html = (status, body, headers = {}) => {
      res.writeHead(status, { "Content-Type": "text/html; charset=utf-8", ...headers });
      res.end(body);
    };
    const redirect = (to, headers = {}) => {
      res.writeHead(302, { Location: to, ...headers });
      res.end();
    };

    if (p.startsWith("/api/")) {
      if (p === "/api/suggests/areas") {
        const text = (url.searchParams.get("text") ?? "").toLowerCase();
        return json(200, { items: AREAS.filter((a) => a.text.toLowerCase().startsWith(text)) });
      }
      if (p === "/api/vacancies") {
        const items = this.vacancies.map((v) => this.apiItem(v));
        return json(200, { items, found: items.length, pages: 1, page: 0, per_page: 20 });
      }
      const m = /^\/api\/vacancies\/(\d+)$/.exec(p);
      const v = m && this.vacancies.find((x) => x.id === m[1]);
      if (v) {
        return json(200, {
          ...this.apiItem(v),
          description: `<p>${esc(v.description)}</p>`,
          key_skills: [{ name: "Python" }],
        });
      }
      return json(404, { errors: [{ type: "not_found" }] });
    }

    if (p === "/account/login") {
      if (req.method === "POST") {
        await readBody(req);
        return redirect("/applicant/resumes", {
          "Set-Cookie": [
            `hhtoken=${GOOD_TOKEN}; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=86400`,
            "hhuid=u-1; Path=/; Secure",
          ],
        });
      }
      if (this.signedIn(req)) return redirect("/applicant/resumes");
      // The user's part, done by the page itself: it fills the form and sends it.
      return html(
        200,
        page(
          "Вход",
          `<form method="post" action="/account/login" data-qa="account-login-form">
<input name="username" data-qa="login-input-username"><input name="password" type="password">
<button type="submit" data-qa="account-login-submit">Войти</button></form>
<script>setTimeout(function () {
  document.forms[0].username.value = "ivan@mail.ru";
  document.forms[0].password.value = "secret";
  document.forms[0].submit();
}, 300)</script>`,
        ),
      );
    }
    if (p === "/applicant/resumes") {
      if (!this.signedIn(req)) return redirect(`/account/login?backurl=${encodeURIComponent(p)}`);
      return html(200, page("Мои резюме", "<h1>Мои резюме</h1>"));
    }
    const vacancyPage = /^\/vacancy\/(\d+)$/.exec(p);
    if (vacancyPage) {
      const v = this.vacancies.find((x) => x.id === vacancyPage[1]);
      if (!v) return html(404, page("Нет вакансии", "Вакансия не найдена"));
      const applied = this.signedIn(req) && this.applications.some((a) => a.vacancyId === v.id);
      const action = applied
        ? '<div data-qa="vacancy-response-success">Вы откликнулись</div>'
        : `<a data-qa="vacancy-response-link-top" href="/applicant/vacancy_response?vacancyId=${v.id}">Откликнуться</a>`;
      return html(200, page(esc(v.name), `<h1 data-qa="vacancy-title">${esc(v.name)}</h1>${action}`));
    }
    if (p === "/applicant/vacancy_response") {
      const id = url.searchParams.get("vacancyId") ?? "";
      if (!this.signedIn(req)) return redirect(`/account/login?backurl=${encodeURIComponent(p + url.search)}`);
      if (this.applications.some((a) => a.vacancyId === id)) {
        return html(200, page("Отклик", '<div data-qa="vacancy-response-success">Вы откликнулись</div>'));
      }
      return html(
        200,
        page(
          "Отклик на вакансию",
          `<form method="post" action="/applicant/vacancy_response/popup" data-qa="vacancy-response-popup-form">
<input type="hidden" name="vacancy_id" value="${esc(id)}"><input type="radio" name="resume_hash" value="r1" checked>
<textarea name="letter" data-qa="vacancy-response-popup-form-letter-input"></textarea>
<button type="submit" data-qa="vacancy-response-submit-popup">Откликнуться</button></form>`,
        ),
      );
    }
    if (p === "/applicant/vacancy_response/popup" && req.method === "POST") {
      if (!this.signedIn(req)) return redirect("/account/login");
      const body = new URLSearchParams(await readBody(req));
      this.applications.push({ vacancyId: body.get("vacancy_id") ?? "", letter: body.get("letter") ?? "" });
      return html(200, page("Отклик отправлен", '<div data-qa="vacancy-response-success">Отклик отправлен</div>'));
    }
    if (p === "/applicant/negotiations") {
      if (!this.signedIn(req)) return redirect("/account/login?backurl=%2Fapplicant%2Fnegotiations");
      const items = this.invitations
        .map(
          (i) => `<div data-qa="negotiations-item" data-negotiation-id="${esc(i.id)}">
<a href="/vacancy/${esc(i.id)}"><span data-qa="negotiations-item-vacancy">${esc(i.vacancy)}</span></a>
<span data-qa="negotiations-item-company">${esc(i.company)}</span>
<span data-qa="negotiations-item-invite">Приглашение</span>
<time data-qa="negotiations-item-date" datetime="${esc(i.date)}">${esc(i.date)}</time></div>`,
        )
        .join("");
      return html(200, page("Отклики", items));
    }
    return html(404, page("Нет страницы", "Нет такой страницы"));
  }
}

export const LETTER =
  "Здравствуйте! Меня заинтересовала вакансия, и мой опыт хорошо ей соответствует. " +
  "Пять лет я пишу серверные сервисы на Python, проектировал API на FastAPI и работал с PostgreSQL " +
  "под высокой нагрузкой. В последней команде я отвечал за перевод монолита на сервисы и настройку " +
  "очередей на Kafka. Буду рад рассказать подробнее о своём опыте на собеседовании. Спасибо за внимание!";

// Ollama: the model list the settings screen's probe reads, and chat answers,
// a score (JSON, when a format is asked for) or the letter. Vacancies whose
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
          : LETTER;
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
