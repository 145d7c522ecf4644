// Read a photo on the page against pitchgrid-read: one 12-megapixel photo of the A4 chart (1200
// DPI) from the tests' simulator, read runs times each, alternated: the command on one core
// (taskset -c 0), from its start to its reading, and the page in headless chromium, from the photo
// chosen to the reading shown (the browser decoding it, handing it to its worker and the engine
// reading it). The goal: the page in at most twice the command's time.
// node bench/web_read_bench.mjs [runs]   (default 5; after scripts/web.sh, `npm ci` in tests/web and
// a build of build/ with its tests, whose simulate_photo makes the photo)
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(ROOT, "tests/web/package.json"))("playwright-core");
const PAGE = process.env.PITCHGRID_PAGE || path.join(ROOT, "build-web/pitchgrid.html");
const runs = Number(process.argv[2] || 5);
const work = mkdtempSync(path.join(tmpdir(), "pitchgrid-read-bench-"));
const chart = { width: "21", height: "29.7", dpi: "1200", lpi: "75", step: "0.1", strips: "58" };
const options = Object.entries(chart).flatMap(([id, value]) => ["--" + id, value]).concat(["--chart-language", "zh"]);

const photo = path.join(work, "photo.jpg");
const made = spawnSync(path.join(ROOT, "build/tests/simulate_photo"), [photo, "--size", "4000x3000", "--off-centre", "10",
  "--roll", "92", "--sheet-lpi", "75.04", "--", ...options], { encoding: "utf8" });
if (made.status !== 0) throw new Error(made.stderr);

const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
const page = await browser.newPage();
await page.goto(pathToFileURL(PAGE).href);
await page.locator("#chart-language").selectOption("zh");
for (const [id, value] of Object.entries(chart)) await page.locator("#" + id).fill(value);

// Seconds from the photo chosen to the reading shown, and what it shows.
async function pageRun() {
  await page.locator("#read-file").setInputFiles([]);
  const started = Date.now();
  await page.locator("#read-file").setInputFiles(photo);
  await page.waitForFunction(() => document.getElementById("read-result").textContent ||
    document.getElementById("read-error").textContent, null, { timeout: 120000 });
  const shown = await page.evaluate(() => document.getElementById("read-result").textContent ||
    document.getElementById("read-error").textContent);
  return [(Date.now() - started) / 1000, shown];
}

function commandRun() {
  const started = process.hrtime.bigint();
  const run = spawnSync("taskset", ["-c", "0", path.join(ROOT, "build/app/pitchgrid-read"), photo, ...options], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(run.stderr);
  return [Number(process.hrtime.bigint() - started) / 1e9, run.stdout.trim()];
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const times = { page: [], command: [] };
let readings = {};
await pageRun();  // the worker started and the engine warm, as for a person's second photo
for (let run = 0; run < runs; ++run) {
  let shown;
  [times.command[run], readings.command] = commandRun();
  [times.page[run], shown] = await pageRun();
  readings.page = shown;
}
console.log(`Read a photo, 12 megapixels, A4 at 1200 DPI, medians of ${runs} (load average ${loadavg()[0].toFixed(1)}):`);
console.log(`  pitchgrid-read on one core: ${median(times.command).toFixed(2)} s  ${readings.command}`);
console.log(`  the page:                   ${median(times.page).toFixed(2)} s  ${readings.page}`);
console.log(`  ratio ${(median(times.page) / median(times.command)).toFixed(2)} (goal at most 2)`);
await browser.close();
rmSync(work, { recursive: true, force: true });
