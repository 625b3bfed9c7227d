// Text of a PDF file, through pdf.js. Loaded only when a PDF is chosen; the
// parsing worker is our own file, and no code is ever built from strings,
// so the page's content security policy holds.

import { getDocument, GlobalWorkerOptions } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

GlobalWorkerOptions.workerSrc = workerUrl;

interface TextPiece {
  str?: string;
  hasEOL?: boolean;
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
      const content = await page.getTextContent();
      const parts = (content.items as TextPiece[]).map((item) => (item.str ?? "") + (item.hasEOL ? "\n" : ""));
      pages.push(parts.join("").trimEnd());
      page.cleanup();
    }
    return pages.join("\n\n");
  } finally {
    await task.destroy();
  }
}
