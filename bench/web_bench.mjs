// The page against the command: the default chart, Create then Save in headless chromium, against
// pitchgrid-render making the same files as Create (the chart, its report, grey preview and lens
// view), and against it writing the chart alone; alternated in one run. And the page file's size.
// node bench/web_bench.mjs [runs]   (after scripts/web.sh and `npm ci` in tests/web)
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(path.join(ROOT, "tests/web/package.json"))("playwright-core");
const PAGE = path.join(ROOT, "build-web/pitchgrid.html");
const RENDER = path.join(ROOT, "build/app/pitchgrid-render");
const runs = Number(process.argv[2] || 5);
const work = mkdtempSync(path.join(tmpdir(), "pitchgrid-web-bench-"));

const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
const context = await browser.newContext({ acceptDownloads: true });
// Save as a download, as in a browser without the File System Access API: headless, a save
// picker has no one to answer it.
await context.addInitScript(() => { delete window.showSaveFilePicker; });
const page = await context.newPage();
await page.goto(pathToFileURL(PAGE).href);

// A person's clicks, at the buttons' centres: Playwright's own clicks first wait for the element
// to stay still over two frames and scroll to it, tens of milliseconds that are the bench's, not
// the page's. Where Save is is read as Create ends, in the same call that waits for it.
function centre(element) {
  const box = element.getBoundingClientRect();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function pageRun() {
  // Create is done once its button is enabled again, seen by the page itself as it happens
  // rather than by polling it.
  const create = await page.evaluate((centre) => {
    const button = document.getElementById("create");
    window.created = new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (button.disabled) return;
        seen.disconnect();
        resolve(eval(centre)(document.getElementById("save")));
      });
      seen.observe(button, { attributes: true, attributeFilter: ["disabled"] });
    });
    return eval(centre)(button);
  }, `(${centre})`);
  const start = performance.now();
  await page.mouse.click(create.x, create.y);
  const save = await page.evaluate(() => window.created);
  const [download] = await Promise.all([page.waitForEvent("download"), page.mouse.click(save.x, save.y)]);
  // Until the browser has written the whole file, which is what the user waits for; copying it
  // elsewhere afterwards would be the bench's own work.
  const file = await download.path();
  const seconds = (performance.now() - start) / 1000;
  if (statSync(file).size !== CHART_BYTES) throw new Error(`the page saved ${statSync(file).size} bytes, not ${CHART_BYTES}`);
  return seconds;
}

// The files Create makes, as the page's worker asks for them.
const CREATE_FILES = ["--report", "command.json", "--preview", "command.png", "--preview-grey", "--view", "command.gif"];

function commandRun(args) {
  const start = performance.now();
  const run = spawnSync(RENDER, ["-o", "command.tiff", ...args], { cwd: work });
  if (run.status !== 0) throw new Error(String(run.stderr));
  return (performance.now() - start) / 1000;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
commandRun([]);
const CHART_BYTES = statSync(path.join(work, "command.tiff")).size;
// The first Create runs in workers that have made no chart yet, once the page had the time a
// person takes to read it (the engine compiles as it opens); the timed runs follow it, as a user's
// next charts do.
await page.waitForTimeout(2000);
const first = await pageRun();
const pageTimes = [], sameTimes = [], chartTimes = [];
for (let k = 0; k < runs; ++k) {
  pageTimes.push(await pageRun());
  sameTimes.push(commandRun(CREATE_FILES));
  chartTimes.push(commandRun([]));
}
await browser.close();
rmSync(work, { recursive: true, force: true });
const p = median(pageTimes), same = median(sameTimes), chart = median(chartTimes);
console.log(`default chart, Create + Save: page ${p.toFixed(3)} s; command making the same files ${same.toFixed(3)} s, ` +
  `${(p / same).toFixed(2)} times (goal at most 2); the chart alone ${chart.toFixed(3)} s, ${(p / chart).toFixed(2)} times ` +
  `(medians of ${runs} alternated runs; the page's first Create + Save ${first.toFixed(3)} s)`);
const bytes = statSync(PAGE).size;
console.log(`page file: ${(bytes / 1048576).toFixed(2)} MiB (${bytes} bytes; goal at most 3 MB)`);
