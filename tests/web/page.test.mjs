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
import zlib from "node:zlib";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PAGE = process.env.PITCHGRID_PAGE || path.join(ROOT, "build-web/pitchgrid.html");
const RENDER = process.env.PITCHGRID_RENDER || path.join(ROOT, "build/app/pitchgrid-render");
const CHROMIUM = process.env.PITCHGRID_CHROMIUM || "/usr/bin/chromium";
const READ = process.env.PITCHGRID_READ || path.join(ROOT, "build/app/pitchgrid-read");
const SIMULATE = process.env.PITCHGRID_SIMULATE || path.join(ROOT, "build/tests/simulate_photo");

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
  "strip-height": "", compression: "none", "view-lpi": "", caption: false, "label-every-strip": false };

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

// The command's arguments for the same entries. The chart's text is in the page's language, English
// unless the entries name one ("chart-language").
function commandArguments(entries) {
  const { "chart-language": language = "en", ...all } = { ...DEFAULTS, ...entries };
  const args = ["--chart-language", language];
  const option = { width: "--width", height: "--height", dpi: "--dpi", lpi: "--lpi", step: "--step",
    orientation: "--orientation", "strip-height": "--strip-height", compression: "--compress", "view-lpi": "--view-lpi",
    strips: "--strips" };
  for (const [id, value] of Object.entries(all)) {
    if (typeof value === "boolean") { if (value) args.push("--" + id); continue; }
    if (value !== "") args.push(option[id], value);
  }
  return args;
}

// Create, then wait for the chart or the refusal.
async function create() {
  await page.locator("#create").click();
  await page.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 120000 });
}

async function saveChart(button = "#save") {
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator(button).click()]);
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
    { name: "every strip labelled", entries: { width: "10", height: "10", dpi: "720", "label-every-strip": true } },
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
      // The command prints the range with the window's Chinese label; the page says it once, beside its own.
      assert.equal(run.stdout.split("\n")[0], "线数测试范围:   " + await page.locator("#range").textContent());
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

// The refusal beside the entry the engine names: the element its aria-describedby names.
async function errorBeside(entry) {
  const described = await page.locator("#" + entry).getAttribute("aria-describedby");
  assert.equal(described, entry + "-error");
  return page.locator("#" + described).textContent();
}

test("each bad entry shows its refusal beside it, in the page's words, and nothing can be saved", async (t) => {
  // beside: the entry whose value caused it where another is set (none: the entry set).
  const cases = [
    { entry: "width", value: "abc" },
    { entry: "width", value: "0" },
    { entry: "width", value: "-21" },
    { entry: "height", value: "0" },
    { entry: "height", value: "8.5", beside: "height" },  // the strip count follows a whole height
    { entry: "dpi", value: "0" },
    { entry: "dpi", value: "-720" },
    { entry: "dpi", value: "2880x" },
    { entry: "lpi", value: "seventy" },
    { entry: "lpi", value: "0" },
    { entry: "lpi", value: "-75" },
    { entry: "step", value: "0.1.2" },
    { entry: "step", value: "10", beside: "lpi" },
    { entry: "strips", value: "-" },
    { entry: "strip-height", value: "0" },
    { entry: "view-lpi", value: "-3" },
  ];
  for (const language of ["en", "zh"]) {
    await page.locator("#language").selectOption(language);
    for (const c of cases) {
      await t.test(`${language}: ${c.entry} ${c.value}`, async () => {
        await setEntries({ width: "10", height: "8", dpi: "600" });
        await create();
        await setEntries({ width: "10", height: "8", dpi: "600", [c.entry]: c.value });
        let downloads = 0;
        const count = () => ++downloads;
        page.on("download", count);
        await create();
        // The page asks for every file the job can write; the command refuses the same.
        const run = spawnSync(RENDER, [...commandArguments({ width: "10", height: "8", dpi: "600", [c.entry]: c.value }),
          "-o", path.join(work, "refused.tiff"), "--report", path.join(work, "refused.json"),
          "--preview", path.join(work, "refused.png"), "--preview-grey", "--view", path.join(work, "refused.gif")], { encoding: "utf8" });
        assert.equal(run.status, 1);
        const shown = await page.locator("#error").textContent();
        const [message, hint] = shown.split("\n");
        assert.ok(hint, "a line that says what to change");
        assert.equal(await errorBeside(c.beside || c.entry), shown);
        assert.equal(await page.locator(`#${c.beside || c.entry}`).getAttribute("aria-invalid"), "true");
        // Beside that entry alone.
        assert.equal(await page.locator(".field-error:not(:empty)").count(), 1);
        assert.doesNotMatch(shown, /--[a-z]/, "no option of the command's");
        if (language === "en") assert.equal(message, run.stderr.split("\n")[0].replace(/^--strip-height/, "Strip height"));
        else assert.match(message, /[\u4e00-\u9fff]/, "a Chinese message");
        assert.ok(await page.locator("#save").isDisabled());
        await page.locator("#save").click({ force: true }).catch(() => {});
        page.off("download", count);
        assert.equal(downloads, 0);
      });
    }
  }
  await page.locator("#language").selectOption("en");
});

test("a refusal is worded again when the language changes", async () => {
  await setEntries({ width: "10", height: "8", dpi: "600", lpi: "seventy" });
  await create();
  const english = await errorBeside("lpi");
  await page.locator("#language").selectOption("zh");
  const chinese = await errorBeside("lpi");
  assert.notEqual(chinese, english);
  assert.match(chinese, /“seventy”/);
  await page.locator("#language").selectOption("en");
  assert.equal(await errorBeside("lpi"), english);
});

test("any entry changed after Create disables every Save until the next Create", async (t) => {
  const saves = ["#save", "#save-pdf", "#save-report", "#save-preview", "#save-view", "#save-panels"];
  const changes = [
    ["width", (e) => e.fill("11")], ["height", (e) => e.fill("9")], ["dpi", (e) => e.fill("720")],
    ["lpi", (e) => e.fill("60")], ["step", (e) => e.fill("0.2")], ["strips", (e) => e.fill("9")],
    ["orientation", (e) => e.selectOption("horizontal")], ["strip-height", (e) => e.fill("1")],
    ["compression", (e) => e.selectOption("deflate")], ["view-lpi", (e) => e.fill("61")],
    ["caption", (e) => e.setChecked(true)], ["label-every-strip", (e) => e.setChecked(true)],
    ["paper", (e) => e.selectOption("A3")],
  ];
  for (const [entry, change] of changes) {
    await t.test(entry, async () => {
      await setEntries({ width: "10", height: "8", dpi: "600" });
      await create();
      for (const save of saves) assert.ok(await page.locator(save).isEnabled(), save);
      await change(page.locator("#" + entry));
      for (const save of saves) assert.ok(await page.locator(save).isDisabled(), `${save} after ${entry} changed`);
      let downloads = 0;
      const count = () => ++downloads;
      page.on("download", count);
      for (const save of saves) await page.locator(save).click({ force: true }).catch(() => {});
      await page.waitForTimeout(200);
      page.off("download", count);
      assert.equal(downloads, 0);
      await setEntries({ width: "10", height: "8", dpi: "600" });
      await create();
      for (const save of saves) assert.ok(await page.locator(save).isEnabled(), save);
    });
  }
});

test("the strip count follows the entries as the command counts it", async (t) => {
  const cases = [
    { entries: { height: "29" }, strips: "58" },
    { entries: { height: "28", "strip-height": "1.5" }, strips: "18" },
    { entries: { height: "29", "strip-height": "0.2", dpi: "300" }, strips: "142" },
    // Lenses across the sheet: the strips run down its width.
    { entries: { width: "10", height: "8", orientation: "horizontal" }, strips: "20" },
  ];
  for (const c of cases) {
    await t.test(JSON.stringify(c.entries), async () => {
      await setEntries(c.entries);
      await page.waitForFunction((strips) => document.getElementById("strips").value === strips, c.strips, { timeout: 5000 })
        .catch(() => {});
      assert.equal(await page.locator("#strips").inputValue(), c.strips);
      // The command's chart has as many strips.
      const report = path.join(work, "strips.json");
      const run = spawnSync(RENDER, [...commandArguments(c.entries), "-o", path.join(work, "strips.tiff"), "--report", report]);
      assert.equal(run.status, 0, String(run.stderr));
      assert.equal(String(JSON.parse(readFileSync(report, "utf8")).strips.length), c.strips);
    });
  }
});

// Before any Create, as one types: the range counts the strips typed, not the height's.
test("the range as one types is the command's for a typed strip count", async () => {
  const entries = { width: "10", height: "10", dpi: "600", strips: "7", lpi: "60.5" };
  await setEntries(entries);
  const run = spawnSync(RENDER, [...commandArguments(entries), "-o", path.join(work, "typed.tiff")], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  const range = run.stdout.split("\n")[0].replace("线数测试范围:   ", "");
  await page.waitForFunction((text) => document.getElementById("range").textContent === text, range, { timeout: 5000 })
    .catch(() => {});
  assert.equal(await page.locator("#range").textContent(), range);
});

test("a chart this browser can only download, past its largest download, is refused before painting", async () => {
  await setEntries({ width: "84", height: "58", dpi: "5080" });
  const started = Date.now();
  await create();
  assert.ok(Date.now() - started < 10000, "refused at once");
  const shown = await errorBeside("compression");
  assert.match(shown, /larger than this browser can save as one download/);
  assert.match(shown, /deflate/);
  assert.match(shown, /Chromium/);
  assert.equal(await page.locator("#progress").evaluate((p) => p.value), 0);
  assert.ok(await page.locator("#save").isDisabled());
});

test("the progress bar never says 100 % while the chart is still being made", async () => {
  await setEntries({ width: "21", height: "29", dpi: "1200" });
  await page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => {
      const bar = document.getElementById("progress");
      window.progressSeen.push({ value: bar.getAttribute("value"), busy: document.getElementById("create").disabled });
    }).observe(document.getElementById("progress"), { attributes: true });
  });
  await create();
  const seen = await page.evaluate(() => window.progressSeen);
  assert.ok(seen.some((s) => s.busy && s.value !== null && Number(s.value) > 0), "the bar moved while drawing");
  assert.deepEqual(seen.filter((s) => s.busy && s.value === "100"), []);
  assert.equal(seen[seen.length - 1].value, "100");
});

test("the help tells the procedure, in the page's language", async () => {
  const help = page.locator("#help");
  assert.equal(await help.evaluate((e) => e.open), false, "closed until opened");
  await page.locator("#help summary").click();
  assert.equal(await help.evaluate((e) => e.open), true);
  const expected = {
    en: [/input resolution/, /720/, /600/, /printable area/, /"Actual size"/, /100 %/, /never "Fit"/i, /ruler/,
      /cannot see/, /reference band/, /wholly black/, /not white/, /middle/, /midpoint/, /fine pass/, /interlacing/,
      /same resolution/],
    zh: [/输入分辨率/, /720/, /可打印区域/, /实际大小/, /100%/, /尺子/, /参考条/, /整条同时变黑/, /不要找白/, /中间/, /中点/, /细测/, /同一分辨率/],
  };
  for (const language of ["en", "zh"]) {
    await page.locator("#language").selectOption(language);
    const shown = await help.evaluate((e) => e.innerText);
    for (const words of expected[language]) assert.match(shown, words, `${language}: ${words}`);
    const other = language === "en" ? /[\u4e00-\u9fff]{4}/ : /Actual size/;
    assert.doesNotMatch(shown, other, "only the page's language shows");
  }
  await page.locator("#language").selectOption("en");
  await page.locator("#help summary").click();
});

test("the page starts at the driver's resolution, 720 DPI", async () => {
  const fresh = await page.context().newPage();
  await fresh.goto(pathToFileURL(PAGE).href);
  assert.equal(await fresh.locator("#dpi").inputValue(), "720");
  await fresh.close();
});

test("the range is said once, and every picture shown has a caption and a text alternative", async () => {
  await setEntries({ width: "10", height: "8", dpi: "600" });
  assert.equal(await page.locator("#range").getAttribute("aria-labelledby"), "range-label");
  await page.waitForFunction(() => document.getElementById("range").textContent !== "");
  const row = await page.locator("#range").evaluate((range) => range.parentElement.textContent.replace(/\s+/g, " ").trim());
  assert.match(row, /^Testable range: \d+(\.\d+)? - \d+(\.\d+)?$/);
  await create();
  // The preview is decoded after Create ends: wait until the three pictures are shown.
  await page.waitForFunction(() => document.querySelectorAll("#results figure:not([hidden])").length === 3);
  const figures = await page.locator("#results figure").evaluateAll((all) => all.map((figure) => {
    const canvas = figure.querySelector("canvas");
    return { hidden: figure.hidden, caption: figure.querySelector("figcaption").textContent, width: canvas.width,
      role: canvas.getAttribute("role"), label: canvas.getAttribute("aria-label") };
  }));
  assert.equal(figures.length, 3);
  for (const figure of figures) {
    assert.equal(figure.hidden, false);
    assert.ok(figure.caption && figure.width > 0);
    assert.equal(figure.role, "img");
    assert.ok(figure.label && figure.label.length > 20, figure.label);
  }
  // A refusal leaves no picture with its caption.
  await setEntries({ width: "10", height: "8", dpi: "600", lpi: "x" });
  await create();
  assert.equal(await page.locator("#results figure:not([hidden])").count(), 0);
});

test("at 390 pixels wide the page needs no sideways scrolling", async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, locale: "en-GB" });
  await context.addInitScript(() => { delete window.showSaveFilePicker; });
  const phone = await context.newPage();
  try {
    await phone.goto(pathToFileURL(PAGE).href);
    for (const language of ["en", "zh"]) {
      await phone.locator("#language").selectOption(language);
      await phone.locator("#width").fill("10");
      await phone.locator("#height").fill("8");
      await phone.locator("#lpi").fill(language === "en" ? "75" : "x");  // a refusal beside its entry, too
      await phone.locator("#help summary").click();
      await phone.locator("#create").click();
      await phone.waitForFunction(() => !document.getElementById("create").disabled, null, { timeout: 60000 });
      const widths = await phone.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        widest: Math.max(...[...document.querySelectorAll("button, input, select, canvas, summary, .field-error")]
          .filter((e) => e.getClientRects().length).map((e) => e.getBoundingClientRect().right)),
      }));
      assert.ok(widths.page <= 390, `${language}: the page is ${widths.page} pixels wide`);
      assert.ok(widths.widest <= 390, `${language}: something reaches ${widths.widest} pixels`);
      await phone.locator("#help summary").click();
    }
  } finally {
    await context.close();
  }
});

test("the page's words follow the language switch", async () => {
  const language = page.locator("#language");
  await setEntries({ width: "10", height: "8", dpi: "600" });
  const words = {
    zh: { "#create": "建立", "#save": "存盘", "#save-pdf": "存为 PDF", 'label[for="paper"]': "纸张:",
      'label[for="chart-language"]': "测试图文字的语言" },
    en: { "#create": "Create", "#save": "Save", "#save-pdf": "Save PDF", 'label[for="paper"]': "Paper:",
      'label[for="chart-language"]': "Language of the chart's text" },
  };
  for (const code of ["zh", "en"]) {
    await language.selectOption(code);
    for (const [element, shown] of Object.entries(words[code])) assert.equal(await page.locator(element).textContent(), shown);
    assert.match(await page.locator("#range").textContent(), /^\d+(\.\d+)? - \d+(\.\d+)?$/);
  }
});

test("the chart's text follows the page's language until its own is chosen", async () => {
  const context = await browser.newContext({ acceptDownloads: true, locale: "zh-CN" });
  await context.addInitScript(() => { delete window.showSaveFilePicker; });
  const opened = page;
  page = await context.newPage();
  // A caption too: it speaks the chart's language.
  const entries = { width: "10", height: "8", dpi: "300", caption: true };
  const assertChartIn = async (language) => {
    assert.equal(await page.locator("#chart-language").inputValue(), language);
    await create();
    const saved = await saveChart();
    const expected = path.join(work, "command-language.tiff");
    const run = spawnSync(RENDER, [...commandArguments({ ...entries, "chart-language": language }), "-o", expected],
      { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    assertSameBytes(withoutDateTime(saved.bytes), withoutDateTime(readFileSync(expected)));
  };
  try {
    await page.goto(pathToFileURL(PAGE).href);
    assert.equal(await page.locator("#language").inputValue(), "zh");
    await setEntries(entries);
    await assertChartIn("zh");
    // Unchosen, it changes with the page, and the chart made no longer is the entries'.
    await page.locator("#language").selectOption("en");
    assert.ok(await page.locator("#save").isDisabled());
    await assertChartIn("en");
    await page.locator("#language").selectOption("zh");
    await page.locator("#chart-language").selectOption("en");
    await assertChartIn("en");
    // Chosen, it stays through the page's switches, and so does the chart made.
    await page.locator("#language").selectOption("en");
    await page.locator("#language").selectOption("zh");
    assert.equal(await page.locator("#chart-language").inputValue(), "en");
    assert.ok(await page.locator("#save").isEnabled());
  } finally {
    await context.close();
    page = opened;
  }
});

// The PDF's creation date as seconds since 1970: the command made under SOURCE_DATE_EPOCH set to it
// makes the same file, creation date and all.
function creationDate(pdf) {
  const date = /\/CreationDate \(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)Z\)/.exec(pdf.toString("latin1"));
  assert.ok(date, "the PDF has a creation date");
  const [year, month, day, hour, minute, second] = date.slice(1).map(Number);
  return String(Date.UTC(year, month - 1, day, hour, minute, second) / 1000);
}

// The command's PDF for the entries, dated as the page's PDF is; with the TIFF only where the
// entries compress it, which the command takes only with the TIFF.
function commandPdf(entries, pagePdf) {
  const expected = path.join(work, "command.pdf");
  const tiff = entries.compression ? ["-o", path.join(work, "command.tiff")] : [];
  const run = spawnSync(RENDER, [...commandArguments(entries), ...tiff, "--pdf", expected],
    { encoding: "utf8", env: { ...process.env, SOURCE_DATE_EPOCH: creationDate(pagePdf) } });
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(expected);
}

// The PDF of each table's entries; streamed, and downloaded where the browser cannot stream.
const PDF_CASES = [
  { name: "the default chart", entries: {} },
  { name: "a DPI per axis", entries: { width: "10", height: "8", dpi: "1440x720" } },
  { name: "lenses across the sheet", entries: { width: "12", height: "9", dpi: "600", orientation: "horizontal" } },
  { name: "a compressed TIFF's entries", entries: { width: "10", height: "8", dpi: "600", compression: "deflate" } },
];

test("Save PDF downloads the command's PDF, byte for byte once dated alike", async (t) => {
  for (const c of PDF_CASES) {
    await t.test(c.name, async () => {
      await setEntries(c.entries);
      await create();
      const saved = await saveChart("#save-pdf");
      assert.equal(await page.locator("#error").textContent(), "");
      assert.match(saved.name, /^75i.*\.pdf$/);
      assertSameBytes(saved.bytes, commandPdf(c.entries, saved.bytes));
    });
  }
});

test("Save PDF refuses a page side past 200 inches, in the page's language, and saves nothing", async () => {
  await setEntries({ width: "520", height: "2", dpi: "100" });
  await create();
  assert.equal(await page.locator("#error").textContent(), "");
  let downloads = 0;
  const count = () => ++downloads;
  page.on("download", count);
  await page.locator("#save-pdf").click();
  await page.waitForFunction(() => document.getElementById("error").textContent !== "" &&
    !document.getElementById("create").disabled);
  const [message, hint] = (await page.locator("#error").textContent()).split("\n");
  assert.equal(message, "The chart is too large for a PDF page: a side passes 200 inches (508 cm)");
  assert.match(hint, /Lower the DPI or the paper size/);
  await page.locator("#language").selectOption("zh");
  assert.match(await page.locator("#error").textContent(), /^测试图太大，PDF 页面容纳不下.*\n请降低 DPI 或纸张尺寸/);
  await page.locator("#language").selectOption("en");
  await page.waitForTimeout(200);
  page.off("download", count);
  assert.equal(downloads, 0);
});

test("a PDF that grows past the largest download is refused, and nothing is handed over", async () => {
  // The page's worker and engine as Save PDF starts them, with a largest download a PDF passes.
  const message = await page.evaluate(async () => {
    const source = URL.createObjectURL(new Blob([document.getElementById("worker-script").textContent]));
    const module = await WebAssembly.compile(
      Uint8Array.from(atob(document.getElementById("engine-wasm").textContent), (c) => c.charCodeAt(0)));
    const worker = new Worker(source);
    const done = new Promise((resolve) => { worker.onmessage = (event) => { if (event.data.type === "done") resolve(event.data); }; });
    worker.postMessage({ type: "engine", module });
    worker.postMessage({ type: "pdf", args: { width: "10", height: "8", dpi: "600" }, largest: 1000 });
    const answer = await done;
    worker.terminate();
    return answer;
  });
  assert.equal(message.answer.ok, false);
  assert.equal(message.file, null);
  assert.match(message.answer.en.message, /PDF grows past 1 MiB, the most this browser can save as one download/);
  assert.match(message.answer.en.hint, /Chromium/);
  assert.match(message.answer.zh.message, /PDF 超过 1 MiB/);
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
      const name = options.suggestedName.endsWith(".pdf") ? "chosen.pdf" : "chosen.tiff";
      return (await navigator.storage.getDirectory()).getFileHandle(name, { create: true });
    };
  });
  const streaming = await context.newPage();
  await streaming.goto(`http://127.0.0.1:${server.address().port}/`);
  return streaming;
}

// The chosen file's bytes as they are now.
async function chosenFile(name = "chosen.tiff") {
  const base64 = await page.evaluate(async (name) => {
    const file = await (await (await navigator.storage.getDirectory()).getFileHandle(name, { create: true })).getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(text);
  }, name);
  return Buffer.from(base64, "base64");
}

async function setChosenFile(text, name = "chosen.tiff") {
  await page.evaluate(async ([content, name]) => {
    const file = await (await navigator.storage.getDirectory()).getFileHandle(name, { create: true });
    const writable = await file.createWritable();
    await writable.write(content);
    await writable.close();
  }, [text, name]);
}

// Save, then wait until the file is written or refused.
async function streamChart(button = "#save") {
  await page.locator(button).click();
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

    // A PDF past a streamed piece's 4 MiB, which the engine gathers from the writer's pieces.
    const large = { name: "a chart past one piece", entries: { width: "30", height: "58", dpi: "4800" } };
    for (const c of [...PDF_CASES, large]) {
      await t.test("the PDF of " + c.name, async () => {
        await setChosenFile("an older file, longer than none", "chosen.pdf");
        await setEntries(c.entries);
        await create();
        await streamChart("#save-pdf");
        assert.equal(await page.locator("#error").textContent(), "");
        assert.equal(await page.locator("#status").textContent(), "Saved chosen.pdf");
        const saved = await chosenFile("chosen.pdf");
        assertSameBytes(saved, commandPdf(c.entries, saved));
        assert.match(await page.evaluate(() => window.suggestedName), /^75i.*\.pdf$/);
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

// --- Read a photo ----------------------------------------------------------------------------------

// The chart the photos are of (18 strips from 73.2 to 76.6 LPI, its text in Chinese), as entries
// and as the command's options.
const PHOTO_CHART = { width: "12", height: "9", dpi: "600", lpi: "75", step: "0.2" };
const PHOTO_CHART_OPTIONS = [...Object.entries(PHOTO_CHART).flatMap(([id, value]) => ["--" + id, value]), "--chart-language", "zh"];

// A photo of PHOTO_CHART under a sheet from the tests' simulator, written into work as name; the
// print's four corners in its pixels, (0,0), (W,0), (W,H), (0,H) of the print.
function simulatedPhoto(name, settings) {
  const file = path.join(work, name);
  const run = spawnSync(SIMULATE, [file, ...settings, "--", ...PHOTO_CHART_OPTIONS], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return { file, corners: run.stdout.trim().split("\n").map((line) => line.split(",").map(Number)) };
}

// A grey PNG file of width x height pixels, all one grey: small on disk, however large.
async function flatPng(name, width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const framed = Buffer.alloc(body.length + 8);
    framed.writeUInt32BE(data.length, 0);
    body.copy(framed, 4);
    framed.writeUInt32BE(crc(body), body.length + 4);
    return framed;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // eight bits of grey, no colour, no interlace
  const row = Buffer.alloc(width + 1, 0x80);
  row[0] = 0;     // each row unfiltered
  const stream = zlib.createDeflate({ level: 9 });
  const pieces = [];
  stream.on("data", (piece) => pieces.push(piece));
  const ended = new Promise((resolve) => stream.on("end", resolve));
  for (let y = 0; y < height; ++y) if (!stream.write(row)) await new Promise((resolve) => stream.once("drain", resolve));
  stream.end();
  await ended;
  const file = path.join(work, name);
  writeFileSync(file, Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", header),
    chunk("IDAT", Buffer.concat(pieces)), chunk("IEND", Buffer.alloc(0))]));
  return file;
}

// pitchgrid-read's lines for the photo of PHOTO_CHART.
function commandReading(file, more = []) {
  const run = spawnSync(READ, [file, ...PHOTO_CHART_OPTIONS, ...more], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim().split("\n");
}

// A page of its own, its entries those of PHOTO_CHART, in the language given.
async function readingPage(language) {
  const context = await browser.newContext({ locale: "en-GB" });
  const opened = await context.newPage();
  await opened.goto(pathToFileURL(PAGE).href);
  await opened.locator("#language").selectOption(language);
  await opened.locator("#chart-language").selectOption("zh");
  for (const [id, value] of Object.entries(PHOTO_CHART)) await opened.locator("#" + id).fill(value);
  return opened;
}

// The photo chosen, then what the section shows once it has read it or refused it.
async function readPhoto(reader, file) {
  await reader.locator("#read-file").setInputFiles(file);
  return readingShown(reader);
}

async function readingShown(reader) {
  await reader.waitForFunction(() => document.getElementById("read-status").textContent === "" ||
    /[1-4]/.test(document.getElementById("read-status").textContent), null, { timeout: 120000 });
  await reader.waitForFunction(() => !document.getElementById("read-result").textContent !== !document.getElementById("read-error").textContent,
    null, { timeout: 120000 });
  return reader.evaluate(() => ({
    result: document.getElementById("read-result").textContent,
    error: document.getElementById("read-error").textContent,
    status: document.getElementById("read-status").textContent,
  }));
}

test("a photo read on the page gives pitchgrid-read's reading, and at the viewing distance its LPI", async (t) => {
  const photo = simulatedPhoto("sheet.jpg", ["--sheet-lpi", "74.93", "--off-centre", "8", "--roll", "170"]);
  const distances = ["--camera-distance", "45", "--viewing-distance", "300", "--sheet-thickness", "0.46"];
  const expected = commandReading(photo.file, distances);
  for (const language of ["en", "zh"]) {
    await t.test(language, async () => {
      const reader = await readingPage(language);
      try {
        const shown = await readPhoto(reader, photo.file);
        assert.equal(shown.error, "");
        const [lpi, uncertainty] = expected[0].match(/Reading: (\S+) LPI ± (\S+) /).slice(1);
        assert.equal(shown.result, language === "en" ? expected[0] : `读数：${lpi} LPI ± ${uncertainty}（从相机的距离看）`);
        await reader.locator("#read-camera-distance").fill("45");
        await reader.locator("#read-viewing-distance").fill("300");
        assert.match(await reader.locator("#read-viewing").textContent(), language === "en" ? /^For the LPI at the viewing/ : /^要得到/);
        await reader.locator("#read-sheet-thickness").fill("0.46");
        const viewing = expected[1].match(/: (\S+) LPI/)[1];
        await reader.waitForFunction((text) => document.getElementById("read-viewing").textContent.includes(text), viewing);
        const line = await reader.locator("#read-viewing").textContent();
        assert.equal(line, language === "en" ? expected[1]
          : `在观看距离 300 厘米处：${viewing} LPI（光栅片厚 0.46 毫米，折射率 1.53，拍照距离 45 厘米）`);
        // The photo with its strips framed, and the V with a point for each of the chart's 18 strips.
        assert.ok(await reader.locator("#read-photo-figure").isVisible());
        for (const picture of ["#read-photo", "#read-v"]) {
          assert.equal(await reader.locator(picture).getAttribute("role"), "img");
          assert.match(await reader.locator(picture).getAttribute("aria-label"), /18/);
          assert.ok(await reader.locator(picture + " + figcaption").textContent());
        }
        assert.equal(await reader.locator("#read-v circle").count(), 18);
        assert.ok(await reader.locator("#read-v circle.counted").count() >= 4);
        assert.ok(await reader.locator("#read-v polyline").isVisible());
        // A distance the engine refuses is said beside its field, in two lines.
        await reader.locator("#read-sheet-index").fill("0.9");
        await reader.waitForFunction(() => document.getElementById("read-sheet-index-error").textContent !== "");
        assert.equal((await reader.locator("#read-sheet-index-error").textContent()).split("\n").length, 2);
        assert.equal(await reader.locator("#read-sheet-index").getAttribute("aria-invalid"), "true");
        assert.equal(await reader.locator("#read-viewing").textContent(), "");
      } finally {
        await reader.context().close();
      }
    });
  }
});

test("a chart not found is read with four clicks on its corners, one of them undone", async () => {
  const photo = simulatedPhoto("light.jpg", ["--sheet-lpi", "75.11", "--off-centre", "10", "--light-ground", "--size", "2000x1500"]);
  const reader = await readingPage("en");
  try {
    const lost = await readPhoto(reader, photo.file);
    assert.equal(lost.result, "");
    // The command's refusal, its second line the page's own.
    const refused = spawnSync(READ, [photo.file, ...PHOTO_CHART_OPTIONS], { encoding: "utf8" });
    assert.equal(refused.status, 1);
    assert.equal(lost.error, refused.stderr.split("\n")[0] + "\nClick the chart's four corners on the photo, or photograph " +
      "the whole chart again on a darker ground, the entries as it was made.");
    assert.match(lost.status, /corner 1 of 4/);
    // Clicked where the photo's pixels are whole numbers, so the command can be given the same corners.
    const shownWidth = await reader.locator("#read-photo").evaluate((canvas) => canvas.clientWidth);
    const photoWidth = Number((await reader.locator("#read-photo").getAttribute("aria-label")).match(/(\d+) x/)[1]);
    const at = (corner) => ({ x: Math.round(corner[0]) * shownWidth / photoWidth, y: Math.round(corner[1]) * shownWidth / photoWidth });
    const canvas = reader.locator("#read-photo");
    await canvas.click({ position: at(photo.corners[0]) });
    await canvas.click({ position: at(photo.corners[2]) });  // a wrong one, undone
    assert.match(await reader.locator("#read-status").textContent(), /corner 3 of 4/);
    await reader.locator("#read-undo").click();
    assert.match(await reader.locator("#read-status").textContent(), /corner 2 of 4/);
    for (const corner of photo.corners.slice(1)) await canvas.click({ position: at(corner) });
    const found = await readingShown(reader);
    assert.equal(found.error, "");
    const corners = photo.corners.map((corner) => corner.map(Math.round).join(",")).join(",");
    assert.equal(found.result, commandReading(photo.file, ["--corners", corners])[0]);
  } finally {
    await reader.context().close();
  }
});

test("a file the reader cannot take, or entries no chart has, are refused in two lines, in the page's language", async (t) => {
  const small = simulatedPhoto("small.jpg", ["--size", "48x36"]).file;
  const photo = simulatedPhoto("plain.jpg", []).file;
  const huge = await flatPng("huge.png", 30000, 30000);
  const large = await flatPng("large.png", 20001, 64);
  const notAPicture = {
    en: ["The file is not a picture this browser can open, or one larger than it opens",
      "Choose a photo, JPEG or PNG, as a phone's camera saves it, of at most 120 megapixels."],
    zh: ["这个文件不是浏览器能打开的图片，或者图片大到浏览器打不开", "请选择手机相机保存的照片（JPEG 或 PNG），最多 1.2 亿像素。"],
  };
  const cases = [
    { name: "not a picture", file: { name: "notes.jpg", mimeType: "image/jpeg", buffer: Buffer.from("not a photo\n") },
      en: notAPicture.en, zh: notAPicture.zh },
    { name: "too small", file: small,
      en: ["The photo is 48 x 36 pixels, too small to show a chart", "Choose the photo at its full size, the chart filling most of it."],
      zh: ["照片为 48 x 36 像素，太小，容不下测试图", "请选择原尺寸的照片，测试图占照片的大部分。"] },
    // Past what the browser decodes, which refuses it at once.
    { name: "30000 x 30000 pixels", file: huge, en: notAPicture.en, zh: notAPicture.zh },
    // Within it, but past the reader's photos: the engine's refusal.
    { name: "too large", file: large,
      en: ["The photo is 20001 x 64 pixels, more than the reader takes (120 megapixels, 20000 pixels a side)",
        "Choose the photo as the camera took it, or scaled down to at most 120 megapixels."],
      zh: ["照片为 20001 x 64 像素，超过可读的大小（1.2 亿像素，每边 20000 像素）", "请选择相机拍摄的原图，或缩小到最多 1.2 亿像素。"] },
    // Told as Create tells it; the photo stays, to be read again once the entry is mended.
    { name: "an entry the chart refuses", file: photo, lpi: "x", kept: true,
      en: ["'x' is not a valid floating point value", "LPI takes the centre LPI, such as 75 or 60.5."],
      zh: ["“x”不是有效的数值", "LPI：请输入中心线数，例如 75 或 60.5。"] },
  ];
  for (const c of cases) {
    for (const language of ["en", "zh"]) {
      await t.test(`${c.name}, ${language}`, async () => {
        const reader = await readingPage(language);
        try {
          if (c.lpi) await reader.locator("#lpi").fill(c.lpi);
          const shown = await readPhoto(reader, c.file);
          assert.equal(shown.error, c[language].join("\n"));
          assert.equal(shown.result, "");
          assert.equal(await reader.locator("#read-photo-figure").isVisible(), !!c.kept);
          // The words follow the language as it changes.
          await reader.locator("#language").selectOption(language === "en" ? "zh" : "en");
          assert.equal(await reader.locator("#read-error").textContent(), c[language === "en" ? "zh" : "en"].join("\n"));
        } finally {
          await reader.context().close();
        }
      });
    }
  }
});

test("the section's texts are the page's language", async () => {
  const reader = await readingPage("zh");
  try {
    const texts = await reader.locator("#reading").evaluate((section) => section.innerText);
    for (const words of [/读照片/, /照片:/, /相机距离/, /观看距离/, /光栅片厚度/, /光栅片折射率/, /厘米/, /毫米/, /重新读取/])
      assert.match(texts, words);
    assert.doesNotMatch(texts.replace(/APET|PETG|PET|LPI/g, ""), /[A-Za-z]{3,}/);
    await reader.locator("#language").selectOption("en");
    assert.match(await reader.locator("#reading").evaluate((section) => section.innerText), /Read a photo[\s\S]*Camera distance/);
  } finally {
    await reader.context().close();
  }
});
