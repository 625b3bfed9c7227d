// Fails unless dist/ holds exactly the 17 files the shell embeds: the page,
// the main and the on-demand event script with their maps, the stylesheet,
// the logo and ten Manrope faces, each asset with an 8-character hash.
// Beside them stand the résumé readers (PDF with its worker, DOCX), which
// the main script loads only when such a file is chosen.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const dist = new URL("../dist/", import.meta.url).pathname;
const hash = "[A-Za-z0-9_-]{8}";

const expected = [
  ["page", "index\\.html"],
  ["main script", `assets/index-${hash}\\.js`],
  ["main script map", `assets/index-${hash}\\.js\\.map`],
  ["event script", `assets/event-${hash}\\.js`],
  ["event script map", `assets/event-${hash}\\.js\\.map`],
  ["stylesheet", `assets/index-${hash}\\.css`],
  ["logo", `assets/tolvo-mark-${hash}\\.png`],
];
const readers = [
  ["PDF reader", `assets/pdf_text-${hash}\\.js`],
  ["PDF reader map", `assets/pdf_text-${hash}\\.js\\.map`],
  ["PDF worker", `assets/pdf\\.worker\\.min-${hash}\\.mjs`],
  ["DOCX reader", `assets/docx_text-${hash}\\.js`],
  ["DOCX reader map", `assets/docx_text-${hash}\\.js\\.map`],
];
expected.push(...readers);
for (const weight of [400, 500, 600, 700, 800]) {
  for (const subset of ["latin", "cyrillic"]) {
    expected.push([`font ${weight} ${subset}`, `assets/manrope-${weight}-${subset}-${hash}\\.woff2`]);
  }
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [relative(dist, path)];
  });
}

const files = walk(dist).sort();
const problems = [];
const found = {};
for (const [what, pattern] of expected) {
  const re = new RegExp(`^${pattern}$`);
  const hits = files.filter((f) => re.test(f));
  if (hits.length !== 1) problems.push(`${what}: expected one file, found ${hits.length} (${hits.join(", ")})`);
  found[what] = hits[0];
}
const known = new Set(Object.values(found));
for (const file of files) if (!known.has(file)) problems.push(`unexpected file: ${file}`);

if (problems.length === 0) {
  const page = readFileSync(join(dist, "index.html"), "utf8");
  const main = readFileSync(join(dist, found["main script"]), "utf8");
  for (const what of ["main script", "stylesheet"]) {
    if (!page.includes(`"/${found[what]}"`)) problems.push(`index.html does not load /${found[what]}`);
  }
  if (/<script(?![^>]*\bsrc=)[^>]*>/.test(page)) problems.push("index.html holds an inline script");
  const eventFile = found["event script"].slice("assets/".length);
  if (!main.includes(eventFile)) problems.push(`the main script does not load ${eventFile} on demand`);
  for (const what of ["PDF reader", "DOCX reader"]) {
    const file = found[what].slice("assets/".length);
    if (page.includes(file)) problems.push(`index.html loads ${file} at start`);
    if (!main.includes(file)) problems.push(`the main script does not load ${file} on demand`);
  }
}

if (problems.length > 0) {
  console.error(`dist/ layout check failed:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`dist/ layout check passed: ${files.length} files (${readers.length} of them on-demand readers)`);
