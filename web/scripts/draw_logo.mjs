// Draws the Tolvo mark (512 x 512 PNG) into src/assets/tolvo-mark.png:
// a rounded green square with a white "T" and a small dot, antialiased by
// 4x4 supersampling. Run once after changing the artwork; the PNG is committed.
import { deflateSync } from "node:zlib";
import { writeFileSync } from "node:fs";

const size = 512;

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function insideRoundedRect(x, y, x0, y0, x1, y1, r) {
  const cx = Math.min(Math.max(x, x0 + r), x1 - r);
  const cy = Math.min(Math.max(y, y0 + r), y1 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

// Which layer covers a point: 0 nothing, 1 the square, 2 the white mark.
function layer(x, y) {
  if (!insideRoundedRect(x, y, 16, 16, 496, 496, 112)) return 0;
  const bar = insideRoundedRect(x, y, 128, 136, 384, 200, 32);
  const stem = insideRoundedRect(x, y, 224, 136, 288, 380, 32);
  const dot = (x - 352) ** 2 + (y - 352) ** 2 <= 30 ** 2;
  return bar || stem || dot ? 2 : 1;
}

const raw = Buffer.alloc(size * (size * 4 + 1));
for (let y = 0; y < size; y++) {
  raw[y * (size * 4 + 1)] = 0;
  for (let x = 0; x < size; x++) {
    let r = 0;
    let g = 0;
    let b = 0;
    let a = 0;
    for (let sy = 0; sy < 4; sy++) {
      for (let sx = 0; sx < 4; sx++) {
        const px = x + (sx + 0.5) / 4;
        const py = y + (sy + 0.5) / 4;
        const l = layer(px, py);
        if (l === 0) continue;
        a += 1;
        if (l === 2) {
          r += 255;
          g += 255;
          b += 255;
        } else {
          // Diagonal gradient from the accent green to the cool teal.
          const t = (px + py) / (2 * size);
          r += 74 + (34 - 74) * t;
          g += 222 + (211 - 222) * t;
          b += 128 + (168 - 128) * t;
        }
      }
    }
    const o = y * (size * 4 + 1) + 1 + x * 4;
    raw[o] = a ? Math.round(r / a) : 0;
    raw[o + 1] = a ? Math.round(g / a) : 0;
    raw[o + 2] = a ? Math.round(b / a) : 0;
    raw[o + 3] = Math.round((a / 16) * 255);
  }
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8;
header[9] = 6;
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk("IHDR", header),
  chunk("IDAT", deflateSync(raw, { level: 9 })),
  chunk("IEND", Buffer.alloc(0)),
]);
writeFileSync(new URL("../src/assets/tolvo-mark.png", import.meta.url), png);
console.log(`tolvo-mark.png: ${png.length} bytes`);
