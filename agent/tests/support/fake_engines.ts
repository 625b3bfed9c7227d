// Fakes of the text-generation peers on 127.0.0.1: LM Studio's OpenAI-style
// chat completions, Ollama's /api/chat and the backend's score and draft
// endpoints, with the real reply shapes and switchable faults. Their letters
// are written as real models write them (fake_letter.mjs).

import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { letter_for, letter_from_prompt } from './fake_letter.mjs';

export { letter_for };

export type EngineMode =
  'ok' | 'refuse' | 'hang' | 'garbage' | 'no_structured' | 'placeholder' | 'quote_token';

export interface SeenRequest {
  path: string;
  body: Record<string, unknown>;
  authorization: string | undefined;
}

// What the servers list: an embedding model first, so "the first chat model" is the second.
export const FIRST_CHAT_MODEL = 'qwen3:8b';
const MODELS = ['nomic-embed-text:latest', FIRST_CHAT_MODEL, 'llama3.2:3b'];

const QUOTA = {
  dailyUsed: 1,
  dailyLimit: 50,
  resetAt: '2026-01-02T00:00:00Z',
  profilesActive: 1,
  profilesLimit: 3,
};

// Vacancies whose text names Python fit well; the rest do not.
function match_for(prompt: string): number {
  const vacancy = prompt.slice(prompt.lastIndexOf('Вакансия:'));
  return /Python/.test(vacancy.split('\n')[1] ?? '') ? 0.86 : 0.2;
}

export class FakeEngines {
  mode: EngineMode = 'ok';
  seen: SeenRequest[] = [];
  chats = 0;
  // The engine stops (as a user stops it) once it has answered this many chats.
  stop_after_chats: number | null = null;
  private server: http.Server;
  private hanging = new Set<http.ServerResponse>();

  constructor() {
    this.server = http.createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (c: Buffer) => chunks.push(c));
      req.on('end', () => {
        let body: Record<string, unknown> = {};
        try {
          body = JSON.parse(Buffer.concat(chunks).toString('utf8')) as Record<string, unknown>;
        } catch {
          // keep empty
        }
        this.seen.push({ path: req.url ?? '', body, authorization: req.headers.authorization });
        this.answer(req.url ?? '', body, res, req.headers.authorization ?? '');
      });
    });
  }

  // port: the one a stopped engine had, to start it again where the agent looks.
  async start(port = 0): Promise<string> {
    await new Promise<void>((r) => this.server.listen(port, '127.0.0.1', r));
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  async stop(): Promise<void> {
    for (const r of this.hanging) r.destroy();
    this.server.closeAllConnections();
    await new Promise<void>((r) => this.server.close(() => r()));
  }

  private chat_answered(res: http.ServerResponse): void {
    if (++this.chats === this.stop_after_chats) res.on('finish', () => void this.stop());
  }

  private answer(
    path: string,
    body: Record<string, unknown>,
    res: http.ServerResponse,
    authorization: string,
  ): void {
    const send = (status: number, value: unknown): void => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    if (this.mode === 'hang') {
      this.hanging.add(res);
      return;
    }
    if (path === '/api/tags') {
      return send(200, { models: MODELS.map((name) => ({ name, model: name, size: 1 })) });
    }
    if (path === '/api/v1/quota') {
      if (this.mode === 'quote_token')
        return send(500, { error: `not accepted: ${authorization}` });
      return send(200, QUOTA);
    }
    if (path === '/v1/models') {
      return send(200, { object: 'list', data: MODELS.map((id) => ({ id, object: 'model' })) });
    }
    if (this.mode === 'refuse') return send(500, { error: 'model crashed' });
    // As some servers do: the refusal quotes the credential it was given.
    if (this.mode === 'quote_token') return send(500, { error: `not accepted: ${authorization}` });
    const messages = (body.messages as { content: string }[] | undefined) ?? [];
    const prompt = messages.map((m) => m.content).join('\n');
    const wants_score =
      body.response_format !== undefined ||
      body.format !== undefined ||
      /JSON/.test(messages[0]?.content ?? '');
    const score_text =
      this.mode === 'garbage'
        ? 'Ну, наверное, подходит. Пишите!'
        : JSON.stringify({ match: match_for(prompt), reason: 'опыт совпадает со стеком' });
    const vacancy = body.vacancy as { title?: string; company?: string } | undefined;
    const letter = vacancy
      ? letter_for(vacancy.title ?? '', vacancy.company ?? '')
      : letter_from_prompt(prompt);
    const letter_text =
      this.mode === 'garbage'
        ? ''
        : this.mode === 'placeholder'
          ? letter.replace('Здравствуйте!', 'Здравствуйте, [Имя рекрутера]!')
          : letter;
    if (path === '/v1/chat/completions') {
      if (this.mode === 'no_structured' && body.response_format !== undefined) {
        return send(400, { error: "'response_format.type' must be 'json_schema' or 'text'" });
      }
      const content = wants_score ? score_text : letter_text;
      this.chat_answered(res);
      return send(200, {
        id: 'chatcmpl-1',
        object: 'chat.completion',
        created: 1,
        model: body.model,
        choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
        usage: { prompt_tokens: 10, completion_tokens: 10, total_tokens: 20 },
      });
    }
    if (path === '/api/chat') {
      const content = wants_score ? score_text : letter_text;
      this.chat_answered(res);
      return send(200, {
        model: body.model,
        created_at: '2026-01-01T00:00:00Z',
        message: { role: 'assistant', content },
        done: true,
        done_reason: 'stop',
      });
    }
    if (path === '/api/v1/score') {
      const vacancies =
        (body.vacancies as { url: string; title: string; description: string }[]) ?? [];
      if (this.mode === 'garbage')
        return send(200, { scores: [{ vacancyUrl: 'x', match: 'высокий' }] });
      return send(200, {
        scores: vacancies.map((v) => ({
          vacancyUrl: v.url,
          match: /Python/.test(v.title) ? 0.9 : 0.1,
          decision: /Python/.test(v.title) ? 'draft' : 'skip',
          reasoning: 'по стеку',
          redFlags: [],
        })),
        promptVersion: 'v1',
      });
    }
    if (path === '/api/v1/draft') {
      return send(200, {
        draft: {
          letter: letter_text,
          tokensIn: 100,
          tokensOut: 80,
          cached: false,
          model: 'm',
          promptVersion: 'v1',
          generatedAt: '2026-01-01T00:00:00Z',
        },
        quota: QUOTA,
      });
    }
    send(404, { error: 'not found' });
  }
}
