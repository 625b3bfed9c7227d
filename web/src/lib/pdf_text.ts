// Text of a PDF file, through pdf.js. Loaded only when a PDF is chosen; the
// parsing worker is our own file, and no code is ever built from strings,
// so the page's content security policy holds.

import { getDocument, GlobalWorkerOptions, type PDFPageProxy } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

GlobalWorkerOptions.workerSrc = workerUrl;

interface TextPiece {
  str?: string;
  hasEOL?: boolean;
}

// The pieces of one page, read from pdf.js's text stream with a reader:
// getTextContent walks that stream with for await, which WebKit's
// ReadableStream does not offer, so in the app's own engine it throws.
async function pagePieces(page: PDFPageProxy): Promise<TextPiece[]> {
  const reader = page.streamTextContent().getReader();
  const pieces: TextPiece[] = [];
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return pieces;
      pieces.push(...((value as { items?: TextPiece[] }).items ?? []));
    }
  } finally {
    reader.releaseLock();
  }
}

/** The text of every page, pages apart by a blank line; "" for a PDF without text. */
export async function pdfText(bytes: Uint8Array): Promise<string> {
  const task = getDocument({
    data: bytes,
    isEvalSupported: false,
    disableFontFace: true,
    useSystemFonts: false,
    enableXfa: false,
    stopAtErrors: false,
  });
  const doc = await task.promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const parts = (await pagePieces(page)).map((item) => (item.str ?? "") + (item.hasEOL ? "\n" : ""));
      pages.push(parts.join("").trimEnd());
      page.cleanup();
    }
    return pages.join("\n\n");
  } finally {
    await task.destroy();
  }
}
