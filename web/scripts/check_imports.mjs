// Keeps the page's imports one-way: no module reaches itself through its
// imports; lib/ (the page's boundaries and plain functions) imports only lib/
// and packages, never components, routes or features; a feature folder is
// entered from outside only through its index file. Type-only imports count
// too: a cycle of types is still a cycle of knowledge.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";

const root = resolve(new URL("../src", import.meta.url).pathname);
const extensions = [".ts", ".tsx", "/index.ts", "/index.tsx"];

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !name.endsWith(".d.ts") ? [path] : [];
  });
}

const specifier =
  /(?:^|[\s;])(?:import|export)\s+(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/g;

function resolveLocal(from, spec) {
  if (!spec.startsWith(".")) return undefined;
  const base = resolve(dirname(from), spec.replace(/\?.*$/, ""));
  if (existsSync(base) && statSync(base).isFile()) return base;
  for (const ext of extensions) if (existsSync(base + ext)) return base + ext;
  return base; // reported below as unresolved
}

const rel = (path) => relative(root, path).split(sep).join("/");
const files = sources(root);
const graph = new Map();
const faults = [];

for (const file of files) {
  const text = readFileSync(file, "utf8").replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, "");
  const targets = [];
  for (const m of text.matchAll(specifier)) {
    const target = resolveLocal(file, m[1] ?? m[2]);
    // Packages, styles and pictures, and the data files outside src/ (the agent's tables).
    if (target === undefined || /\.(css|png|svg|woff2?)$/.test(target) || relative(root, target).startsWith(".."))
      continue;
    if (!existsSync(target)) {
      faults.push(`${rel(file)}: cannot resolve "${m[1] ?? m[2]}"`);
      continue;
    }
    targets.push(target);
  }
  graph.set(file, targets);
}

const room = (path) => rel(path).split("/")[0];
const feature = (path) => (room(path) === "features" ? rel(path).split("/")[1] : undefined);
const isFeatureIndex = (path) => /^features\/[^/]+\/index\.tsx?$/.test(rel(path));

for (const [file, targets] of graph) {
  for (const target of targets) {
    if (room(file) === "lib" && room(target) !== "lib") {
      faults.push(`${rel(file)} imports ${rel(target)}: lib/ imports only lib/`);
    }
    const into = feature(target);
    if (into !== undefined && into !== feature(file) && !isFeatureIndex(target)) {
      faults.push(`${rel(file)} imports ${rel(target)}: enter features/${into}/ through its index`);
    }
  }
}

// Depth-first search; a grey node met again closes a cycle.
const state = new Map();
const stack = [];
function visit(file) {
  state.set(file, "grey");
  stack.push(file);
  for (const target of graph.get(file) ?? []) {
    if (state.get(target) === "grey") {
      const cycle = stack.slice(stack.indexOf(target)).concat(target);
      faults.push(`import cycle: ${cycle.map(rel).join(" → ")}`);
    } else if (!state.has(target)) visit(target);
  }
  stack.pop();
  state.set(file, "black");
}
for (const file of files) if (!state.has(file)) visit(file);

if (faults.length > 0) {
  for (const f of faults) console.error(f);
  process.exit(1);
}
console.log(`imports one-way: ${files.length} modules`);
