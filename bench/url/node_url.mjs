// The baseline of url_bench: the same inputs, each against its base (given as text, so
// the constructor parses it each time), with Node's built-in WHATWG URL. Every input,
// failures caught, and the inputs the file marks as valid. Prints one JSON object.
// Usage: node bench/url/node_url.mjs [urltestdata.json] [seconds per set]
import { readFileSync } from "node:fs";

const data = process.argv[2] ?? "native/tests/data/url/urltestdata.json";
const seconds = Number(process.argv[3] ?? 1);
const parses = (c) => {
  try {
    new URL(c.input, c.base);
    return true;
  } catch {
    return false;
  }
};

const all = [];
const valid = [];
let bytes = 0;
for (const c of JSON.parse(readFileSync(data, "utf8"))) {
  if (typeof c !== "object") continue;
  const k = { input: c.input, base: c.base ?? undefined };
  if (k.base !== undefined && !URL.canParse(k.base)) continue;
  bytes += Buffer.byteLength(k.input);
  if (!c.failure) valid.push(k);
  all.push(k);
}

function rate(set) {
  let rounds = 0;
  let ok = 0;
  const start = process.hrtime.bigint();
  let spent = 0;
  while (spent < seconds) {
    for (const c of set) ok += parses(c);
    rounds++;
    spent = Number(process.hrtime.bigint() - start) / 1e9;
  }
  if (ok < 0) console.error(ok);
  return (rounds * set.length) / spent;
}

rate(all); // lets the engine compile the loop first
const allRate = rate(all);
const validRate = rate(valid);
console.log(JSON.stringify({ inputs: all.length, valid: valid.length, input_bytes: bytes,
  all_per_s: Math.round(allRate), valid_per_s: Math.round(validRate) }));
