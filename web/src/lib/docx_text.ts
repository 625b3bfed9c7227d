// Text of a DOCX file: the document part of its zip, read without any
// library. Paragraphs become lines, tabs and breaks stay; everything that
// is not running text (styles, drawings, field codes) is dropped.

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_DIRECTORY = 0x06054b50;
const DOCUMENT = "word/document.xml";

interface Entry {
  method: number;
  compressedSize: number;
  localOffset: number;
}

function findEntry(bytes: Uint8Array, name: string): Entry | undefined {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // The directory's end record sits in the last 22 bytes plus a comment of at most 64 KiB.
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 0xffff); i--) {
    if (view.getUint32(i, true) === END_OF_DIRECTORY) {
      end = i;
      break;
    }
  }
  if (end < 0) return undefined;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const decoder = new TextDecoder();
  for (let n = 0; n < count && at + 46 <= bytes.length; n++) {
    if (view.getUint32(at, true) !== CENTRAL_HEADER) return undefined;
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const entryName = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (entryName === name) {
      return {
        method: view.getUint16(at + 10, true),
        compressedSize: view.getUint32(at + 20, true),
        localOffset: view.getUint32(at + 42, true),
      };
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return undefined;
}

async function entryBytes(bytes: Uint8Array, entry: Entry): Promise<Uint8Array | undefined> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== LOCAL_HEADER) return undefined;
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const data = bytes.subarray(start, start + entry.compressedSize);
  if (entry.method === 0) return data;
  if (entry.method !== 8) return undefined;
  const stream = new Response(data as Uint8Array<ArrayBuffer>).body!.pipeThrough(
    new DecompressionStream("deflate-raw"),
  );
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#\d+|\w+);/g, (whole, name: string) => {
    if (name.startsWith("#x")) return safeCodePoint(parseInt(name.slice(2), 16), whole);
    if (name.startsWith("#")) return safeCodePoint(parseInt(name.slice(1), 10), whole);
    return ENTITIES[name] ?? whole;
  });
}

function safeCodePoint(code: number, fallback: string): string {
  return Number.isInteger(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : fallback;
}

/** The running text of a WordprocessingML document part. */
export function documentXmlText(xml: string): string {
  const out: string[] = [];
  let inText = false;
  const token = /<(\/?)([A-Za-z_][\w.:-]*)[^>]*?(\/?)>|([^<]+)/g;
  for (let m = token.exec(xml); m !== null; m = token.exec(xml)) {
    const [, closing, tag, selfClosing, text] = m;
    if (text !== undefined) {
      if (inText) out.push(decodeEntities(text));
      continue;
    }
    if (tag === "w:t") inText = !closing && !selfClosing;
    else if (closing && tag === "w:p") out.push("\n");
    else if (!closing && (tag === "w:tab" || tag === "w:ptab")) out.push("\t");
    else if (!closing && (tag === "w:br" || tag === "w:cr")) out.push("\n");
  }
  return out.join("").replace(/\n+$/, "");
}

/** The text of a DOCX file, or "" when it is not one. */
export async function docxText(bytes: Uint8Array): Promise<string> {
  const entry = findEntry(bytes, DOCUMENT);
  if (!entry) return "";
  const xml = await entryBytes(bytes, entry);
  if (!xml) return "";
  return documentXmlText(new TextDecoder().decode(xml));
}
