// Résumé files as onboarding reads them: DOCX text from a real zip, plain
// text as UTF-8, and "" for files that hold no text. PDF files are read in
// the browser test, where pdf.js runs as it does in the app.
import { describe, expect, it } from "vitest";
import { documentXmlText } from "../src/lib/docx_text";
import { plainText, readResumeFile } from "../src/lib/resume_file";
import { PNG_BYTES, makeDocx, makeZip } from "./resume_fixtures";

const file = (bytes: Uint8Array | string, name: string) => new File([bytes as BlobPart], name);

describe("readResumeFile", () => {
  it("takes the paragraphs of a DOCX as lines, with tabs and entities", async () => {
    const docx = await makeDocx(["Иван Петров", "Senior iOS Engineer\t2018–2026", "Swift & SwiftUI <UIKit>"]);
    expect(await readResumeFile(file(docx, "cv.docx"))).toBe(
      "Иван Петров\nSenior iOS Engineer\t2018–2026\nSwift & SwiftUI <UIKit>",
    );
  });

  it.each([
    ["a UTF-8 text file as it is, blanks included", "Опыт: 8 лет\r\n  Swift  ", "Опыт: 8 лет\r\n  Swift  "],
    ["a text with a stray invalid byte, with a replacement character", new Uint8Array([0x41, 0xff, 0x42]), "A\uFFFDB"],
    ["an empty file as no text", "", ""],
    ["a PNG image as no text", PNG_BYTES, ""],
    ["an old binary Word file as no text", new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 1, 2]), ""],
    ["a PDF that is not readable as no text", "%PDF-1.7\nnothing here", ""],
  ])("reads %s", async (_, content, text) => {
    expect(await readResumeFile(file(content, "cv"))).toBe(text);
  });

  it("gives no text for a zip that is not a DOCX, or a DOCX without words", async () => {
    expect(await readResumeFile(file(await makeZip({ "a.txt": "hello" }), "cv.docx"))).toBe("");
    expect(await readResumeFile(file(await makeDocx(["   ", ""]), "cv.docx"))).toBe("");
    const truncated = (await makeDocx(["Текст"])).subarray(0, 40);
    expect(await readResumeFile(file(truncated, "cv.docx"))).toBe("");
  });

  it("gives no text for random binary data", async () => {
    const noise = new Uint8Array(4096).map((_, i) => (i * 7919 + 13) % 251 || 1);
    expect(plainText(noise)).toBe("");
  });
});

it("skips field codes and keeps breaks in the document part", () => {
  const xml =
    "<w:document><w:body><w:p><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>a</w:t><w:br/><w:t>b&#1046;&#x416;</w:t></w:r></w:p><w:p/><w:p><w:r><w:t/></w:r></w:p></w:body></w:document>";
  expect(documentXmlText(xml)).toBe("a\nbЖЖ");
});
