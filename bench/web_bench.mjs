// The page against the command: A4 (21 x 29 cm) at each DPI, Create then Save in headless chromium,
// against pitchgrid-render making the same files as Create (the chart, its report, grey preview
// and lens view), and against it writing the chart alone; alternated in one run. Save downloads
// the chart, and, as a second figure, streams it into a file as Chromium does. The page's first
// Create is timed apart. And the page file's size.
// node bench/web_bench.mjs [runs] [DPI...]   (default: 5 runs at 1200 and 2400 DPI; after
// scripts/web.sh and `npm ci` in tests/web)
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(ROOT, "tests/web/package.json"))("playwright-core");
// PITCHGRID_PAGE: another build of the page, to compare with.
const PAGE = process.env.PITCHGRID_PAGE || path.join(ROOT, "build-web/pitchgrid.html");
const RENDER = path.join(ROOT, "build/app/pitchgrid-render");
const runs = Number(process.argv[2] || 5);
const dpis = process.argv.length > 3 ? process.argv.slice(3) : ["1200", "2400"];
const work = mkdtempSync(path.join(tmpdir(), "pitchgrid-web-bench-"));

const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });

// Save as a download, as in a browser without the File System Access API: headless, a save
// picker has no one to answer it. This is the figure the goal is for.
const downloading = await browser.newContext({ acceptDownloads: true });
await downloading.addInitScript(() => { delete window.showSaveFilePicker; });
const page = await downloading.newPage();
await page.goto(pathToFileURL(PAGE).href);

// And Save as Chromium does it for a person, streamed into the file picked: the picker answered
// at once with a file of the origin's private file system, which needs the page served (here from
// the loopback address).
const server = http.createServer((request, response) => {
  response.writeHead(request.url === "/" ? 200 : 404, { "content-type": "text/html" });
  response.end(request.url === "/" ? readFileSync(PAGE) : "");
});
await new Promise((listening) => server.listen(0, "127.0.0.1", listening));
const streamingContext = await browser.newContext();
await streamingContext.addInitScript(() => {
  window.showSaveFilePicker = async () => (await navigator.storage.getDirectory()).getFileHandle("bench.tiff", { create: true });
});
const streaming = await streamingContext.newPage();
await streaming.goto(`http://127.0.0.1:${server.address().port}/`);

// Create then Save on the page, until saved() says the chart is written; seconds. The clicks are
// a person's, at the buttons' centres: Playwright's own clicks first wait for the element to stay
// still over two frames and scroll to it, tens of milliseconds that are the bench's, not the
// page's. Where Save is is read as Create ends, in the same call that waits for it.
async function pageRun(page, saved) {
  // Create is done once its button is enabled again, seen by the page itself as it happens
  // rather than by polling it.
  const create = await page.evaluate(() => {
    const centre = (element) => {
      const box = element.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const button = document.getElementById("create");
    window.created = new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (button.disabled) return;
        seen.disconnect();
        resolve(centre(document.getElementById("save")));
      });
      seen.observe(button, { attributes: true, attributeFilter: ["disabled"] });
    });
    return centre(button);
  });
  const start = performance.now();
  await page.mouse.click(create.x, create.y);
  const save = await page.evaluate(() => window.created);
  const bytes = await saved(() => page.mouse.click(save.x, save.y));
  const seconds = (performance.now() - start) / 1000;
  if (bytes !== chartBytes) throw new Error(`the page saved ${bytes} bytes, not ${chartBytes}`);
  return seconds;
}

// The page's entries: A4 at the DPI, the rest as the page starts.
async function setDpi(page, dpi) {
  await page.locator("#dpi").fill(dpi);
}

// Until the browser has written the whole file, which is what the user waits for; copying it
// elsewhere afterwards would be the bench's own work.
async function downloaded(clickSave) {
  const [download] = await Promise.all([page.waitForEvent("download"), clickSave()]);
  return statSync(await download.path()).size;
}

// Until the page says the file is saved: the browser has closed it.
async function streamed(clickSave) {
  await streaming.evaluate(() => {
    const status = document.getElementById("status");
    window.saved = new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (!/^Saved/.test(status.textContent)) return;
        seen.disconnect();
        resolve();
      });
      seen.observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
  await clickSave();
  await streaming.evaluate(() => window.saved);
  return streaming.evaluate(async () =>
    (await (await (await navigator.storage.getDirectory()).getFileHandle("bench.tiff")).getFile()).size);
}

// The files Create makes, as the page's worker asks for them.
const CREATE_FILES = ["--report", "command.json", "--preview", "command.png", "--preview-grey", "--view", "command.gif"];

function commandRun(dpi, args) {
  const start = performance.now();
  const run = spawnSync(RENDER, ["--dpi", dpi, "-o", "command.tiff", ...args], { cwd: work });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return (performance.now() - start) / 1000;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
let chartBytes = 0;
// The first Create runs in workers that have made no chart yet, once the page had the time a
// person takes to read it (the engine compiles as it opens); the timed runs follow it, as a user's
// next charts do.
await page.waitForTimeout(2000);
const lines = [];
let first = null;
for (const dpi of dpis) {
  commandRun(dpi, []);
  chartBytes = statSync(path.join(work, "command.tiff")).size;
  await setDpi(page, dpi);
  await setDpi(streaming, dpi);
  const once = await pageRun(page, downloaded);
  if (first === null) first = { dpi, seconds: once };
  await pageRun(streaming, streamed);
  const pageTimes = [], streamedTimes = [], sameTimes = [], chartTimes = [];
  for (let k = 0; k < runs; ++k) {
    pageTimes.push(await pageRun(page, downloaded));
    streamedTimes.push(await pageRun(streaming, streamed));
    sameTimes.push(commandRun(dpi, CREATE_FILES));
    chartTimes.push(commandRun(dpi, []));
  }
  const p = median(pageTimes), s = median(streamedTimes), same = median(sameTimes), chart = median(chartTimes);
  lines.push(`A4 at ${dpi} DPI, Create + Save: page ${p.toFixed(3)} s; command making the same files ${same.toFixed(3)} s, ` +
    `${(p / same).toFixed(2)} times (goal at most 2); the chart alone ${chart.toFixed(3)} s, ${(p / chart).toFixed(2)} times ` +
    `(medians of ${runs} alternated runs)`);
  lines.push(`  Save streamed into a file of the page's private file system: ${s.toFixed(3)} s, ` +
    `${(s / same).toFixed(2)} times the command making the same files`);
}
await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });
for (const line of lines) console.log(line);
console.log(`the page's first Create + Save (at ${first.dpi} DPI, apart from the runs above): ${first.seconds.toFixed(3)} s`);
const bytes = statSync(PAGE).size;
console.log(`page file: ${(bytes / 1048576).toFixed(2)} MiB (${bytes} bytes; goal at most 3 MB)`);
console.log(`load average when done: ${(await import("node:os")).loadavg().map((l) => l.toFixed(2)).join(" ")}`);
