// The page's worker: the engine runs here, off the page's thread. It takes the command's
// arguments, runs the chart job into the in-memory file system and hands the files back; where
// the page streams the chart on Save, it hands the chart's file over a piece at a time, the next
// only once the page has written the last.
// The engine's own script follows this one in the same worker.
"use strict";

// Requests that come before the engine has started wait for it.
var waiting = [];
var ready = false;
// The engine's WebAssembly comes compiled from the page, which compiles it once for every worker;
// until it does, the engine waits with what it needs to start.
var instantiate = null;

var Module = {
  instantiateWasm: function (imports, started) {
    instantiate = function (module) {
      WebAssembly.instantiate(module, imports).then(function (instance) { started(instance, module); });
    };
    return {};
  },
  onRange: function (first, last) { postMessage({ type: "range", range: [first, last] }); },
  onProgress: function (percent) { postMessage({ type: "progress", percent: percent }); },
  onRuntimeInitialized: function () {
    Module.ccall("pitchgrid_use_font", null, ["string"], ["/font/chart-font.ttf"]);
    ready = true;
    waiting.splice(0).forEach(handle);
  },
};

// Where the job's files go; each job starts with none of them there.
var OUTPUTS = { chart: "/out/chart.tiff", report: "/out/report.json", preview: "/out/preview.png", view: "/out/view.gif",
  panels: "/out/view.png" };

function call(name, request) {
  return JSON.parse(Module.ccall(name, "string", ["string"], [JSON.stringify(request)]));
}

function heap() { return Module.HEAPU8 || HEAPU8; }

function clearOutputs() {
  try { Module.FS.mkdir("/out"); } catch (e) { /* there already */ }
  for (var key in OUTPUTS) {
    try { Module.FS.unlink(OUTPUTS[key]); } catch (e) { /* not there */ }
  }
}

function create(args, chartLater) {
  clearOutputs();
  var request = JSON.stringify(args.concat(["-o", OUTPUTS.chart, "--report", OUTPUTS.report,
    "--preview", OUTPUTS.preview, "--preview-grey", "--view", OUTPUTS.view]));
  var answer = JSON.parse(Module.ccall("pitchgrid_create", "string", ["string", "number", "string"],
    [request, chartLater ? 1 : 0, OUTPUTS.panels]));
  var files = {};
  var buffers = [];
  if (answer.ok) {
    for (var key in OUTPUTS) {
      if (key === "chart" && answer.streamed) continue;
      var bytes = Module.FS.readFile(OUTPUTS[key]);
      files[key] = bytes.buffer;
      buffers.push(bytes.buffer);
    }
  }
  clearOutputs();
  postMessage({ type: "done", answer: answer, files: files }, buffers);
}

// The chart's first piece, or its refusal; "piece" messages follow as the page asks for them.
function streamBegin(args) {
  var answer = call("pitchgrid_stream_begin", args.concat(["-o", OUTPUTS.chart]));
  if (answer.ok) streamNext();
  else postMessage({ type: "done", answer: answer });
}

// The next piece, copied out of the engine's memory; an empty one once the file is whole.
function streamNext() {
  var answer = JSON.parse(Module.ccall("pitchgrid_stream_next", "string", [], []));
  if (!answer.ok) {
    postMessage({ type: "done", answer: answer });
    return;
  }
  var piece = heap().slice(answer.at, answer.at + answer.bytes).buffer;
  postMessage({ type: "piece", bytes: piece }, [piece]);
}

function handle(message) {
  if (message.type === "create") create(message.args, message.chartLater);
  else if (message.type === "stream") streamBegin(message.args);
  else if (message.type === "next") streamNext();
  else if (message.type === "fields") postMessage({ type: "fields", id: message.id, answer: call("pitchgrid_fields", message.entries) });
}

onmessage = function (event) {
  if (event.data.type === "engine") instantiate(event.data.module);
  else if (ready) handle(event.data);
  else waiting.push(event.data);
};
