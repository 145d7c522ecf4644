// The page in a real browser: Debian's chromium, headless, driven by Playwright from file://.
// Charts saved from the page are compared with pitchgrid-render's for the same entries. Opened from
// disk the page is a browser without the File System Access API, which downloads its files; the
// chart streamed into a chosen file is tested from a server on the loopback address, whose origin
// has a private file system to stand for the file the user would pick.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PAGE = process.env.PITCHGRID_PAGE || path.join(ROOT, "build-web/pitchgrid.html");
const RENDER = process.env.PITCHGRID_RENDER || path.join(ROOT, "build/app/pitchgrid-render");
const CHROMIUM = process.env.PITCHGRID_CHROMIUM || "/usr/bin/chromium";

let browser, page, work, server;
const requests = [];  // every request the page made that did not stay inside it

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "pitchgrid-web-"));
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-default-apps"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
  const context = await browser.newContext({ acceptDownloads: true, locale: "en-GB" });
  await context.addInitScript(() => { delete window.showSaveFilePicker; });
  context.on("request", (request) => {
    if (!/^(file|blob|data):/.test(request.url())) requests.push(request.url());
  });
  page = await context.newPage();
  await page.goto(pathToFileURL(PAGE).href);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The entries of the window, then the command's options; anything not named keeps its default.
const DEFAULTS = { width: "21", height: "29", dpi: "1200", lpi: "75", step: "0.1", orientation: "vertical",
  "strip-height": "", compression: "none", "view-lpi": "", caption: false };

async function setEntries(entries) {
  const all = { ...DEFAULTS, ...entries };
  for (const [id, value] of Object.entries(all)) {
    if (id === "strips") continue;
    const element = page.locator("#" + id);
    if (typeof value === "boolean") await element.setChecked(value);
    else if (id === "orientation" || id === "compression") await element.selectOption(value);
    else await element.fill(value);
  }
  if (entries.strips !== undefined) await page.locator("#strips").fill(entries.strips);
}

// The command's arguments for the same entries.
function commandArguments(entries) {
  const all = { ...DEFAULTS, ...entries };
  const args = [];
  const option = { width: "--width", height: "--height", dpi: "--dpi", lpi: "--lpi", step: "--step",
    orientation: "--orientation", "strip-height": "--strip-height", compression: "--compress", "view-lpi": "--view-lpi",
    strips: "--strips" };
  for (const [id, value] of Object.entries(all)) {
    if (id === "caption") { if (value) args.push("--caption"); continue; }
    if (value !== "") args.push(option[id], value);
  }
  return args;
}

// Create, then wait for the chart or the refusal.
async function create() {
  await page.locator("#create").click();
  await page.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 120000 });
}

async function saveChart() {
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#save").click()]);
  const file = path.join(work, "page-" + download.suggestedFilename());
  await download.saveAs(file);
  return { name: download.suggestedFilename(), bytes: readFileSync(file) };
}

// Equal files, or the first byte where they part (a full diff of megabytes would not fit in memory).
function assertSameBytes(actual, expected) {
  if (actual.equals(expected)) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) ++at;
  assert.fail(`${actual.length} and ${expected.length} bytes, first differing at byte ${at}`);
}

// The TIFF's bytes with the DateTime value blanked: the only bytes two runs may differ in.
function withoutDateTime(bytes) {
  const copy = Buffer.from(bytes);
  const little = copy.toString("latin1", 0, 2) === "II";
  const u16 = (at) => (little ? copy.readUInt16LE(at) : copy.readUInt16BE(at));
  const u32 = (at) => (little ? copy.readUInt32LE(at) : copy.readUInt32BE(at));
  assert.equal(u16(2), 42, "a classic TIFF");
  const ifd = u32(4);
  let found = false;
  for (let k = 0, n = u16(ifd); k < n; ++k) {
    const entry = ifd + 2 + 12 * k;
    if (u16(entry) !== 306) continue;
    copy.fill(0, u32(entry + 8), u32(entry + 8) + u32(entry + 4));
    found = true;
  }
  assert.ok(found, "the file has a DateTime");
  return copy;
}

test("charts saved from the page are the command's, byte for byte but the date", async (t) => {
  const cases = [
    { name: "the default chart", entries: {} },
    { name: "a DPI per axis", entries: { width: "10", height: "8", dpi: "1440x720" } },
    { name: "lenses across the sheet", entries: { width: "12", height: "9", dpi: "600", orientation: "horizontal" } },
    { name: "taller strips", entries: { width: "10", height: "12", dpi: "600", "strip-height": "1" } },
    { name: "a caption", entries: { width: "15", height: "10", dpi: "600", caption: true } },
    // Large glyphs, which FreeType draws in bands: cut where they are natively, or edge pixels move.
    { name: "deflate", entries: { width: "10", height: "10", dpi: "2400", compression: "deflate" } },
    { name: "a typed strip count", entries: { width: "10", height: "10", dpi: "600", strips: "7", lpi: "60.5" } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await setEntries(c.entries);
      await create();
      assert.equal(await page.locator("#error").textContent(), "");
      const saved = await saveChart();
      const expected = path.join(work, "command.tiff");
      const run = spawnSync(RENDER, [...commandArguments(c.entries), "-o", expected], { encoding: "utf8" });
      assert.equal(run.status, 0, run.stderr);
      // Compressed, the encoder's bytes may differ between builds: both are compared uncompressed.
      const plain = (bytes, name) => {
        if ((c.entries.compression || "none") === "none") return bytes;
        writeFileSync(path.join(work, name + ".tiff"), bytes);
        const copy = spawnSync("tiffcp", ["-c", "none", path.join(work, name + ".tiff"), path.join(work, name + "-plain.tiff")]);
        assert.equal(copy.status, 0, String(copy.stderr));
        return readFileSync(path.join(work, name + "-plain.tiff"));
      };
      assertSameBytes(withoutDateTime(plain(saved.bytes, "page")), withoutDateTime(plain(readFileSync(expected), "command")));
      // The command prints the range with the window's Chinese label; the page words it in English.
      const range = (await page.locator("#range").textContent()).replace("LPI range:", "线数测试范围:");
      assert.equal(run.stdout.split("\n")[0], range);
    });
  }
});

test("the lens view, its panels and its animation, is the command's", async () => {
  const entries = { width: "10", height: "8", dpi: "600", "view-lpi": "60" };
  await setEntries(entries);
  await create();
  for (const [button, file] of [["#save-panels", "view.png"], ["#save-view", "view.gif"]]) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.locator(button).click()]);
    const saved = path.join(work, "page-" + file);
    await download.saveAs(saved);
    const expected = path.join(work, "command-" + file);
    const run = spawnSync(RENDER, [...commandArguments(entries), "-o", path.join(work, "command.tiff"), "--view", expected],
      { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    assertSameBytes(readFileSync(saved), readFileSync(expected));
  }
  assert.ok(await page.locator("#panels").evaluate((canvas) => canvas.width > 0 && canvas.height > 0));
  // The animation plays: its canvas shows more than one frame within a few of the GIF's delays.
  const shown = await page.locator("#view").evaluate(async (canvas) => {
    const frames = new Set();
    for (let i = 0; i < 12; ++i) {
      frames.add(canvas.toDataURL());
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    return { width: canvas.width, height: canvas.height, frames: frames.size };
  });
  assert.ok(shown.width > 0 && shown.height > 0);
  assert.ok(shown.frames > 1, "the lens view shows one frame only");
});

test("the proposed file name is the command's", async () => {
  await setEntries({ width: "10", height: "8", dpi: "1440x720", orientation: "horizontal" });
  await create();
  const saved = await saveChart();
  const run = spawnSync(RENDER, [...commandArguments({ width: "10", height: "8", dpi: "1440x720", orientation: "horizontal" })],
    { encoding: "utf8", cwd: work });
  assert.equal(run.status, 0, run.stderr);
  const summary = run.stdout.trim().split("\n").pop();
  assert.equal(saved.name, summary.slice(0, summary.indexOf(":")));
});

test("each bad entry shows the command's message beside it, and nothing can be saved", async (t) => {
  const cases = [
    { entry: "width", value: "abc" },
    { entry: "height", value: "0", beside: "width" },  // a page without pixels: shown beside the first entry of its hint
    { entry: "dpi", value: "0" },
    { entry: "dpi", value: "2880x" },
    { entry: "lpi", value: "seventy" },
    { entry: "step", value: "0.1.2" },
    { entry: "strips", value: "-" },
    { entry: "strip-height", value: "0" },
    { entry: "view-lpi", value: "-3" },
  ];
  for (const c of cases) {
    await t.test(`${c.entry} ${c.value}`, async () => {
      await setEntries({ width: "10", height: "8", dpi: "600" });
      await create();
      await setEntries({ width: "10", height: "8", dpi: "600", [c.entry]: c.value });
      let downloads = 0;
      const count = () => ++downloads;
      page.on("download", count);
      await create();
      // The page asks for every file the job can write.
      const run = spawnSync(RENDER, [...commandArguments({ width: "10", height: "8", dpi: "600", [c.entry]: c.value }),
        "-o", path.join(work, "refused.tiff"), "--report", path.join(work, "refused.json"),
        "--preview", path.join(work, "refused.png"), "--preview-grey", "--view", path.join(work, "refused.gif")], { encoding: "utf8" });
      assert.equal(run.status, 1);
      const expected = run.stderr.trim();
      assert.equal(await page.locator("#error").textContent(), expected);
      assert.equal(await page.locator(`.field-error[data-for="${c.beside || c.entry}"]`).textContent(), expected);
      assert.ok(await page.locator("#save").isDisabled());
      await page.locator("#save").click({ force: true }).catch(() => {});
      page.off("download", count);
      assert.equal(downloads, 0);
    });
  }
});

test("the language follows the switch; the chart does not", async () => {
  const language = page.locator("#language");
  await language.selectOption("zh");
  assert.equal(await page.locator("#create").textContent(), "建立");
  assert.equal(await page.locator("#save").textContent(), "存盘");
  assert.equal(await page.locator('label[for="paper"]').textContent(), "纸张:");
  assert.match(await page.locator("#range").textContent(), /^线数测试范围: {3}\d/);
  await setEntries({ width: "10", height: "8", dpi: "600" });
  await create();
  const chinese = await saveChart();
  await language.selectOption("en");
  assert.match(await page.locator("#range").textContent(), /^LPI range: {3}\d/);
  assert.equal(await page.locator("#create").textContent(), "Create");
  await create();
  const english = await saveChart();
  assertSameBytes(withoutDateTime(chinese.bytes), withoutDateTime(english.bytes));
});

// Workers the page has left running: one for the entries as one types and Create's two, once any
// stopped have gone (a worker stopped amid its work takes a second or two to go); a worker left
// behind keeps its engine's memory until the page closes.
async function assertWorkersLeft() {
  for (let waited = 0; page.workers().length > 3 && waited < 10000; waited += 100) await page.waitForTimeout(100);
  assert.equal(page.workers().length, 3);
}

test("Cancel stops a chart within a second and leaves nothing to save", async () => {
  await setEntries({ width: "84", height: "58", dpi: "2400" });
  await page.locator("#create").click();
  await page.waitForFunction(() => document.getElementById("progress").value > 0 ||
    document.getElementById("range").textContent !== "", null, { timeout: 60000 });
  const started = Date.now();
  await page.locator("#cancel").click();
  await page.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 1000 });
  assert.ok(Date.now() - started < 1000);
  assert.ok(await page.locator("#save").isDisabled());
  assert.equal(await page.locator("#progress").evaluate((p) => p.value), 0);
  // The page goes on working after it.
  await setEntries({ width: "10", height: "8", dpi: "600" });
  await create();
  assert.ok(await page.locator("#save").isEnabled());
  await assertWorkersLeft();
});

test("the page asks nothing of any network", () => {
  assert.deepEqual(requests, []);
});

// The page where it streams the chart: served from the loopback address, its file picker standing
// in for the user's choice with a file of the origin's private file system ("chosen.tiff"), which
// the browser writes through the same stream as a file on disk.
async function streamingPage() {
  const html = readFileSync(PAGE);
  server = http.createServer((request, response) => {
    response.writeHead(request.url === "/" ? 200 : 404, { "content-type": "text/html" });
    response.end(request.url === "/" ? html : "");
  });
  await new Promise((listening) => server.listen(0, "127.0.0.1", listening));
  const context = await browser.newContext({ acceptDownloads: true, locale: "en-GB" });
  await context.addInitScript(() => {
    window.showSaveFilePicker = async (options) => {
      window.suggestedName = options.suggestedName;
      return (await navigator.storage.getDirectory()).getFileHandle("chosen.tiff", { create: true });
    };
  });
  const streaming = await context.newPage();
  await streaming.goto(`http://127.0.0.1:${server.address().port}/`);
  return streaming;
}

// The chosen file's bytes as they are now.
async function chosenFile() {
  const base64 = await page.evaluate(async () => {
    const file = await (await (await navigator.storage.getDirectory()).getFileHandle("chosen.tiff", { create: true })).getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, "base64");
}

async function setChosenFile(text) {
  await page.evaluate(async (content) => {
    const file = await (await navigator.storage.getDirectory()).getFileHandle("chosen.tiff", { create: true });
    const writable = await file.createWritable();
    await writable.write(content);
    await writable.close();
  }, text);
}

// Save, then wait until the file is written or refused.
async function streamChart() {
  await page.locator("#save").click();
  await page.waitForFunction(() => /^Saved |^$/.test(document.getElementById("status").textContent) &&
    !document.getElementById("create").disabled, null, { timeout: 120000 });
}

test("Save streams the chart into the chosen file, and Cancel leaves that file as it was", async (t) => {
  const opened = page;
  page = await streamingPage();
  try {
    const cases = [
      { name: "the default chart", entries: {} },
      { name: "a DPI per axis", entries: { width: "10", height: "8", dpi: "1440x720" } },
      { name: "lenses across the sheet", entries: { width: "12", height: "9", dpi: "600", orientation: "horizontal" } },
      { name: "a caption", entries: { width: "15", height: "10", dpi: "600", caption: true } },
      { name: "a typed strip count", entries: { width: "10", height: "10", dpi: "600", strips: "7", lpi: "60.5" } },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        await setChosenFile("an older file, longer than none");
        await setEntries(c.entries);
        await create();
        await streamChart();
        assert.equal(await page.locator("#error").textContent(), "");
        assert.equal(await page.locator("#status").textContent(), "Saved chosen.tiff");
        const expected = path.join(work, "command.tiff");
        const run = spawnSync(RENDER, [...commandArguments(c.entries), "-o", expected], { encoding: "utf8" });
        assert.equal(run.status, 0, run.stderr);
        assertSameBytes(withoutDateTime(await chosenFile()), withoutDateTime(readFileSync(expected)));
        const summary = spawnSync(RENDER, commandArguments(c.entries), { encoding: "utf8", cwd: work }).stdout.trim().split("\n").pop();
        assert.equal(await page.evaluate(() => window.suggestedName), summary.slice(0, summary.indexOf(":")));
      });
    }

    // libtiff goes back in its file: a compressed chart is kept from Create and downloaded whole.
    await t.test("a compressed chart is downloaded", async () => {
      const entries = { width: "10", height: "8", dpi: "600", compression: "packbits" };
      await setEntries(entries);
      await create();
      const saved = await saveChart();
      const expected = path.join(work, "command.tiff");
      assert.equal(spawnSync(RENDER, [...commandArguments(entries), "-o", expected]).status, 0);
      const plain = (file) => {
        const out = file + "-plain.tiff";
        assert.equal(spawnSync("tiffcp", ["-c", "none", file, out]).status, 0);
        return readFileSync(out);
      };
      writeFileSync(path.join(work, "page.tiff"), saved.bytes);
      assertSameBytes(withoutDateTime(plain(path.join(work, "page.tiff"))), withoutDateTime(plain(expected)));
    });

    await t.test("Cancel while the chart streams", async () => {
      await setChosenFile("an older file");
      await setEntries({ width: "30", height: "20", dpi: "2400" });
      await create();
      await page.locator("#save").click();
      await page.waitForFunction(() => document.getElementById("progress").value >= 1, null, { timeout: 60000 });
      await page.locator("#cancel").click();
      await page.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 1000 });
      assert.equal(await page.locator("#status").textContent(), "Cancelled: the file was not written.");
      assert.equal((await chosenFile()).toString(), "an older file");
      // The chart made stays; Save goes on working.
      await setEntries({ width: "10", height: "8", dpi: "600" });
      await create();
      await streamChart();
      assert.equal(await page.locator("#status").textContent(), "Saved chosen.tiff");
      await assertWorkersLeft();
    });
  } finally {
    await page.context().close();
    page = opened;
  }
});
