// The text of a résumé file chosen or dropped in onboarding. PDF and DOCX
// files are read by readers loaded on demand (they are large and most
// starts never need them); anything else is read as UTF-8 text. A file
// that yields no text (an old binary .doc, a scanned PDF, an image, an
// empty or unreadable file) gives "", and the caller puts a stand-in.

/** Stands in for a file that yields no text. */
export function fileStandIn(name: string, size: number): string {
  return `[файл ${name}, ${(size / 1024).toFixed(1)} КБ]`;
}

const STAND_IN = /^\[файл (.*), \d+\.\d КБ\]$/s;

/** A stored résumé whose text is only the stand-in of its file: the file gave no text. */
export function hasNoText(resume: { filename?: unknown; text?: unknown } | undefined): boolean {
  if (!resume || typeof resume.text !== "string" || typeof resume.filename !== "string") return false;
  return STAND_IN.exec(resume.text)?.[1] === resume.filename;
}

type Kind = "pdf" | "zip" | "ole" | "text";

function startsWith(bytes: Uint8Array, signature: number[]): boolean {
  return signature.every((b, i) => bytes[i] === b);
}

function kindOf(bytes: Uint8Array): Kind {
  // A PDF may carry a few bytes of junk before its header.
  const head = new TextDecoder("latin1").decode(bytes.subarray(0, 1024));
  if (head.includes("%PDF-")) return "pdf";
  if (startsWith(bytes, [0x50, 0x4b, 0x03, 0x04])) return "zip";
  if (startsWith(bytes, [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1])) return "ole";
  return "text";
}

/** UTF-8 text, or "" when the bytes are plainly not text (NUL bytes, mostly undecodable). */
export function plainText(bytes: Uint8Array): string {
  if (bytes.includes(0)) return "";
  const text = new TextDecoder("utf-8").decode(bytes);
  let broken = 0;
  for (const ch of text) if (ch === "\uFFFD") broken++;
  return broken > 8 && broken > text.length / 10 ? "" : text;
}

async function extracted(read: () => Promise<string>): Promise<string> {
  try {
    const text = await read();
    return text.trim() === "" ? "" : text;
  } catch {
    return "";
  }
}

function fileBytes(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

export async function readResumeFile(file: Blob): Promise<string> {
  let bytes: Uint8Array;
  try {
    bytes = await fileBytes(file);
  } catch {
    return "";
  }
  switch (kindOf(bytes)) {
    case "pdf":
      return extracted(async () => (await import("./pdf_text")).pdfText(bytes));
    case "zip":
      return extracted(async () => (await import("./docx_text")).docxText(bytes));
    case "ole":
      return "";
    case "text":
      return plainText(bytes);
  }
}
