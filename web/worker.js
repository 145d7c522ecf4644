// The page's worker: the engine runs here, off the page's thread. It takes the page's entries,
// runs the chart job with its files kept in memory and hands the files back; where the page
// streams the chart on Save, it hands the chart's file (or its PDF) over a piece at a time, the
// next only once the page has written the last.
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
  onRange: function (first, last) { if (!warming) postMessage({ type: "range", range: [first, last] }); },
  onProgress: function (percent) { if (!warming) postMessage({ type: "progress", percent: percent }); },
  onRuntimeInitialized: function () {
    Module.ccall("pitchgrid_use_font", null, ["string"], ["/font/chart-font.ttf"]);
    ready = true;
    waiting.splice(0).forEach(handle);
  },
};

function call(name, request) {
  return JSON.parse(Module.ccall(name, "string", ["string"], [JSON.stringify(request)]));
}

function heap() { return Module.HEAPU8 || HEAPU8; }

// The engine's answer for Create's files of the part: 0 the chart and its report, 1 the preview and the lens
// view (its animation and its panels).
// A chart the page cannot stream, larger than largest bytes, is refused before it is painted.
function createFiles(entries, chartLater, part, largest) {
  return JSON.parse(Module.ccall("pitchgrid_create", "string", ["string", "number", "number", "number"],
    [JSON.stringify(entries), chartLater ? 1 : 0, part, largest]));
}

// A small chart made and thrown away as the worker starts, telling nothing: the browser compiles
// the engine's busiest code for speed once it has run a while, so a person's first chart then
// runs as fast as the next.
var warming = false;
function warm(args, chartLater, part, largest) {
  warming = true;
  try {
    createFiles(args, chartLater, part, largest);
  } finally {
    warming = false;
  }
}

// Each file is copied out of the engine's memory once: a file as a Blob, which the page saves
// as it is, grey pixels into a buffer handed to the page whole, which shows them.
function create(args, chartLater, part, largest) {
  var answer = createFiles(args, chartLater, part, largest);
  var files = {};
  var sizes = {};  // of the pictures handed over as grey pixels
  var buffers = [];
  if (answer.ok) {
    for (var key in answer.files) {
      var place = answer.files[key];
      if (place.length > 2) {
        files[key] = heap().slice(place[0], place[0] + place[1]).buffer;
        buffers.push(files[key]);
        sizes[key] = { width: place[2], height: place[3] };
        if (place.length > 4) sizes[key].delay = place[4];
      } else {
        files[key] = new Blob([heap().subarray(place[0], place[0] + place[1])]);
      }
    }
    delete answer.files;
  }
  postMessage({ type: "done", answer: answer, files: files, sizes: sizes, memory: heap().length }, buffers);
}

// A file of the lens view encoded from the grey pixels Create handed over: its panels as a PNG
// file (format "png"), or its frames, count of them one below the other, as its GIF file ("gif").
function encode(message) {
  var at = Module.ccall("pitchgrid_picture", "number", ["number", "number", "number"],
    [message.width, message.height, message.count || 1]);
  if (at) heap().set(new Uint8Array(message.pixels), at);
  var answer = message.format === "gif"
    ? JSON.parse(Module.ccall("pitchgrid_view_gif", "string", ["string", "number"], [message.name, message.delay]))
    : JSON.parse(Module.ccall("pitchgrid_grey_png", "string", ["string"], [message.name]));
  handOver("encoded", answer);
}

// The bytes the engine's answer points at, copied out of its memory and handed to the page as a
// message of that type; a refusal ends the job instead.
function handOver(type, answer) {
  if (!answer.ok) {
    postMessage({ type: "done", answer: answer });
    return;
  }
  var bytes = heap().slice(answer.at, answer.at + answer.bytes).buffer;
  postMessage({ type: type, bytes: bytes }, [bytes]);
}

// The file of the chart Create planned of the entries, the TIFF ("chart") or its PDF ("pdf"),
// started; past largest bytes (0: no limit) the engine refuses it.
function streamStart(entries, file, largest) {
  return JSON.parse(Module.ccall("pitchgrid_stream_begin", "string", ["string", "string", "number"],
    [JSON.stringify(entries), file, largest]));
}

// The file's first piece, or its refusal; "piece" messages follow as the page asks for them.
function streamBegin(entries, file) {
  var answer = streamStart(entries, file, 0);
  if (answer.ok) streamNext();
  else postMessage({ type: "done", answer: answer });
}

// The next piece, copied out of the engine's memory; an empty one once the file is whole.
function streamNext() {
  handOver("piece", JSON.parse(Module.ccall("pitchgrid_stream_next", "string", [], [])));
}

// The PDF for a browser that can only download it: each piece copied out into a Blob as it comes,
// which the browser may keep outside the page's memory, and handed over as one Blob once whole.
// The engine refuses a PDF that grows past largest bytes.
function gatherPdf(args, largest) {
  var answer = streamStart(args, "pdf", largest);
  var pieces = [];
  while (answer.ok) {
    answer = JSON.parse(Module.ccall("pitchgrid_stream_next", "string", [], []));
    if (!answer.ok || answer.bytes === 0) break;
    pieces.push(new Blob([heap().subarray(answer.at, answer.at + answer.bytes)]));
  }
  postMessage({ type: "done", answer: answer, file: answer.ok ? new Blob(pieces, { type: "application/pdf" }) : null });
}

function handle(message) {
  if (message.type === "create") create(message.args, message.chartLater, message.part, message.largest);
  else if (message.type === "warm") warm(message.args, message.chartLater, message.part, message.largest);
  else if (message.type === "encode") encode(message);
  else if (message.type === "stream") streamBegin(message.args, message.file);
  else if (message.type === "pdf") gatherPdf(message.args, message.largest);
  else if (message.type === "next") streamNext();
  else if (message.type === "fields") postMessage({ type: "fields", id: message.id, answer: call("pitchgrid_fields", message.args) });
  else if (READING_REQUESTS[message.type]) READING_REQUESTS[message.type](message);  // reading_worker.js
}

onmessage = function (event) {
  if (event.data.type === "engine") instantiate(event.data.module);
  else if (ready) handle(event.data);
  else waiting.push(event.data);
};
