// The README's picture of the page: build-web/pitchgrid.html in headless Chromium at a fixed window
// size and in English, Create pressed with the entries the page starts with, and, once the
// preview and both lens view pictures are shown, the whole page written to docs/page.png.
// node scripts/page_screenshot.mjs   (after scripts/web.sh and `npm ci` in tests/web)
import { createRequire } from "node:module";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import zlib from "node:zlib";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(ROOT, "tests/web/package.json"))("playwright-core");
const PAGE = path.join(ROOT, "build-web/pitchgrid.html");
const OUT = path.join(ROOT, "docs/page.png");

// The CRC of a PNG chunk (its type and data), written out: Node's zlib has one only from Node 20.15.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8), crc = Buffer.alloc(4);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// The pixels of Chromium's 8-bit RGB or RGBA screenshot, as RGB, its rows' filters undone.
function pixelsOf(png) {
  const data = [];
  for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at))
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") data.push(png.subarray(at + 8, at + 8 + png.readUInt32BE(at)));
  const width = png.readUInt32BE(16), height = png.readUInt32BE(20), bpp = png[25] === 6 ? 4 : 3;
  if (png[24] !== 8 || (png[25] !== 2 && png[25] !== 6)) throw new Error("not an 8-bit RGB or RGBA PNG");
  const filtered = zlib.inflateSync(Buffer.concat(data)), stride = width * bpp;
  const rows = Buffer.alloc(height * stride), rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const filter = filtered[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const at = y * stride + x;
      const a = x >= bpp ? rows[at - bpp] : 0, b = y > 0 ? rows[at - stride] : 0;
      const c = x >= bpp && y > 0 ? rows[at - stride - bpp] : 0, p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const guess = [0, a, b, (a + b) >> 1, paeth][filter];
      rows[at] = filtered[y * (stride + 1) + 1 + x] + guess;
      if (x % bpp < 3) rgb[(y * width + Math.floor(x / bpp)) * 3 + (x % bpp)] = rows[at];
    }
  }
  return { width, height, rgb };
}

// The screenshot as a PNG of 256 colours at most, deflated at zlib's highest level: Chromium writes
// its screenshots fast rather than small, in full colour. The page is greys with a blue bar; a
// colour past the 256 most used (a few hundred pixels of anti-aliasing) takes the nearest kept.
function paletted(png) {
  const { width, height, rgb } = pixelsOf(png);
  const uses = new Map();
  for (let i = 0; i < rgb.length; i += 3) uses.set(rgb.readUIntBE(i, 3), (uses.get(rgb.readUIntBE(i, 3)) || 0) + 1);
  const kept = [...uses].sort((a, b) => b[1] - a[1]).slice(0, 256).map(([colour]) => colour);
  const index = new Map(kept.map((colour, i) => [colour, i]));
  const nearest = (colour) => {
    let best = 0, distance = Infinity;
    kept.forEach((k, i) => {
      const d = [16, 8, 0].reduce((sum, shift) => sum + (((k >> shift) & 255) - ((colour >> shift) & 255)) ** 2, 0);
      if (d < distance) [best, distance] = [i, d];
    });
    return best;
  };
  const rows = Buffer.alloc(height * (width + 1));  // each row's filter byte 0: none
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const colour = rgb.readUIntBE((y * width + x) * 3, 3);
      if (!index.has(colour)) index.set(colour, nearest(colour));
      rows[y * (width + 1) + 1 + x] = index.get(colour);
    }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 3, 0, 0, 0], 8);  // 8 bits, palette, deflate, adaptive filters, no interlace
  const palette = Buffer.alloc(kept.length * 3);
  kept.forEach((colour, i) => palette.writeUIntBE(colour, i * 3, 3));
  return Buffer.concat([png.subarray(0, 8), chunk("IHDR", header), chunk("PLTE", palette),
    chunk("IDAT", zlib.deflateSync(rows, { level: 9, memLevel: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
try {
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1100, height: 900 } });
  const page = await context.newPage();
  await page.goto(pathToFileURL(PAGE).href);
  await page.locator("#create").click();
  await page.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 120000 });
  // The preview is decoded after Create ends: wait until the three pictures are shown.
  await page.waitForFunction(() => document.querySelectorAll("#results figure:not([hidden])").length === 3,
    null, { timeout: 60000 });
  const png = paletted(await page.screenshot({ fullPage: true, animations: "disabled" }));
  writeFileSync(OUT, png);
  console.log(`${path.relative(ROOT, OUT)}: ${png.length} bytes`);
} finally {
  await browser.close();
}
