// The page: reads the entries, hands them to the engine in a worker as the command's options,
// shows what comes back and saves files. Every rule about charts is the engine's.
"use strict";

(function () {
  // The window's texts, and the page's own in the same words.
  var TEXTS = {
    en: {
      title: "Pitchgrid", language: "Language", paper: "Paper:", other: "Other", width: "Width",
      height: "Height", cm: "cm", dpi: "DPI:", lpi: "LPI:", step: "Step:", strips: "Strips:",
      range: "Testable range:", rangeLabel: "{first} - {last}", options: "Options", orientation: "Lenses", vertical: "vertical",
      horizontal: "horizontal (across the sheet)", stripHeight: "Strip height", compression: "Compression",
      none: "none", caption: "Caption with the settings", labelEveryStrip: "Label every strip",
      viewLpi: "Lens sheet LPI for the lens view", help: "How to print and read the chart",
      chartLanguage: "Language of the chart's text",
      create: "Create", cancel: "Cancel", save: "Save", savePdf: "Save PDF", saveReport: "Save report", savePreview: "Save preview",
      saveView: "Save lens view", savePanels: "Save lens view panels", lensPanels: "Lens view, every angle", preview: "Preview", lensView: "Lens view", loading: "Loading the engine…",
      drawing: "Drawing the chart…", done: "Done: {w} x {h} pixels at {dpi} DPI", cancelled: "Cancelled: nothing was made.",
      warning: "Warning: ", saving: "Saving the chart…", saved: "Saved {name}",
      previewAlt: "The chart, reduced: {strips} strips from {first} to {last} LPI, {w} x {h} pixels at {dpi} DPI",
      viewAlt: "A lens sheet of {lpi} LPI laid on the chart, its viewing angle sweeping from side to side",
      panelsAlt: "A lens sheet of {lpi} LPI laid on the chart, seen from every viewing angle",
      saveCancelled: "Cancelled: the file was not written.", tooLarge: "This chart ({size}) is larger than this browser can download as one file ({limit} at most): use a browser that can save into a file directly (Chromium, Chrome, Edge), or lower the DPI or the paper size.",
    },
    zh: {
      title: "皮驰格光栅线数测试图表软件", language: "语言", paper: "纸张:", other: "其他", width: "宽",
      height: "高", cm: "厘米", dpi: "DPI:", lpi: "LPI:", step: "幅度:", strips: "栏数:", range: "可测试范围：",
      rangeLabel: "{first} - {last}",
      options: "选项", orientation: "光栅方向", vertical: "竖向", horizontal: "横向（横跨纸张）",
      stripHeight: "栏高", compression: "压缩", none: "不压缩", caption: "印上设置说明", labelEveryStrip: "每栏都标数值",
      help: "如何打印和读测试图",
      chartLanguage: "测试图文字的语言",
      viewLpi: "光栅视图的光栅线数", create: "建立", cancel: "取消", save: "存盘", savePdf: "存为 PDF", saveReport: "保存报告",
      savePreview: "保存预览", saveView: "保存光栅视图", savePanels: "保存光栅视图各角度",
      lensPanels: "光栅视图（各角度）", preview: "预览", lensView: "光栅视图",
      loading: "正在载入…", drawing: "正在建立测试图…", done: "完成：{w} x {h} 像素，{dpi} DPI",
      cancelled: "已取消，没有生成任何文件。", warning: "注意：", saving: "正在存盘…", saved: "已存盘：{name}",
      previewAlt: "测试图缩小图：{strips} 栏，{first} 至 {last} LPI，{w} x {h} 像素，{dpi} DPI",
      viewAlt: "{lpi} LPI 的光栅片放在测试图上，观看角度左右来回变化",
      panelsAlt: "{lpi} LPI 的光栅片放在测试图上，从各个观看角度看到的样子",
      saveCancelled: "已取消，文件没有写入。",
      tooLarge: "测试图（{size}）超过浏览器可下载的单个文件大小（最多 {limit}）：请使用可直接写入文件的浏览器（Chromium、Chrome、Edge），或降低 DPI 或纸张尺寸。",
    },
  };
  // The entries the engine takes, by the ids of their elements; those that may be left empty for
  // their defaults are left out when empty.
  var ENTRIES = ["width", "height", "dpi", "lpi", "step", "orientation", "strip-height", "compression", "view-lpi"];
  var OPTIONAL = ["strip-height", "view-lpi"];
  // A download larger than this is refused up front: browsers hold a download whole in memory.
  // The engine refuses such a chart before painting it where the page cannot stream it.
  var LARGEST_DOWNLOAD = 2 * 1024 * 1024 * 1024 - 1;
  // Where the browser writes into a file the user chooses, the chart is streamed into it on Save,
  // a piece at a time, and never held whole.
  var STREAMING = typeof window.showSaveFilePicker === "function";

  var $ = function (id) { return document.getElementById(id); };
  var workerSource = URL.createObjectURL(new Blob([$("worker-script").textContent], { type: "text/javascript" }));
  // The engine compiled once, as the page opens, for every worker to start from.
  var engine = WebAssembly.compile(Uint8Array.from(atob($("engine-wasm").textContent), function (c) { return c.charCodeAt(0); }));
  var language = "en";
  var job = null;        // the worker drawing a chart, or saving it, while it does
  var viewJob = null;    // the worker making a Create's lens view, while it does
  var made = null;       // the last chart made: its answer, files and arguments
  var writable = null;   // the file the chart is streamed into, while it is
  var writableName = ""; // the name of the file saved: as the user chose it, or downloaded
  var fieldsWorker = null;
  var shownRange = [];  // the range's first and last LPI as texts, [] for none
  var stripsTyped = false;  // typed since the height last changed; otherwise they follow the height
  var chartLanguageChosen = false;  // the chart's language chosen; otherwise it follows the page's
  var saving = false;    // a file of the chart being made to save, streamed or downloaded

  function text(key) { return TEXTS[language][key] || TEXTS.en[key] || key; }

  function setLanguage(code) {
    language = TEXTS[code] ? code : "en";
    $("language").value = language;
    document.documentElement.lang = language === "zh" ? "zh-CN" : "en";
    document.title = text("title");
    // The chart speaks the page's language until its own is chosen: a change is an entry's change.
    if (!chartLanguageChosen && $("chart-language").value !== language) {
      $("chart-language").value = language;
      entryChanged();
    }
    document.querySelectorAll("[data-text]").forEach(function (element) {
      element.textContent = text(element.getAttribute("data-text"));
    });
    document.querySelectorAll("#help [data-language]").forEach(function (element) {
      element.hidden = element.getAttribute("data-language") !== language;
    });
    showRange(shownRange);
    if (made) {
      showDone(made.answer);
      describePictures(made.answer);
    }
    if (refused) refuse(refused);
    languageListeners.forEach(function (listener) { listener(language); });
  }

  // The range as the window labels it, in the page's language; [] shows none.
  function showRange(range) {
    shownRange = range;
    $("range").textContent = range.length ? text("rangeLabel").replace("{first}", range[0]).replace("{last}", range[1]) : "";
  }

  function startWorker(onMessage) {
    var worker = new Worker(workerSource);
    worker.onmessage = function (event) { onMessage(event.data, worker); };
    // The engine failing outright (out of memory past what it checks) ends the job with its words.
    var failed = function (message) {
      onMessage({ type: "done", answer: { ok: false, message: message, hint: "", entry: "" } }, worker);
    };
    worker.onerror = function (event) {
      event.preventDefault();
      failed(String(event.message || "The engine stopped"));
    };
    engine.then(function (module) { worker.postMessage({ type: "engine", module: module }); },
      function (error) { failed("This browser cannot run the engine: " + error); });
    return worker;
  }

  // --- Entries as one types ----------------------------------------------------------------------

  // The strip count, unless typed since an entry it follows changed, and the range, as the engine
  // counts them for the entries as they stand.
  var fieldsAsked = 0;
  function updateFields(countFollows) {
    if (countFollows) stripsTyped = false;
    if (!fieldsWorker) {
      fieldsWorker = startWorker(function (message) {
        if (message.type !== "fields" || message.id !== fieldsAsked) return;
        if (message.answer.strips !== undefined && !stripsTyped) $("strips").value = message.answer.strips;
        showRange(message.answer.range);
      });
    }
    fieldsWorker.postMessage({ type: "fields", id: ++fieldsAsked, args: request() });
  }

  // The chart the entries ask for, as the engine takes it: each entry by its id, the strip count
  // only where typed.
  function request() {
    var entries = {};
    ENTRIES.forEach(function (id) {
      var value = $(id).value;
      if (value !== "" || OPTIONAL.indexOf(id) < 0) entries[id] = value;
    });
    if (stripsTyped) entries.strips = $("strips").value;
    entries.caption = $("caption").checked;
    entries["label-every-strip"] = $("label-every-strip").checked;
    entries["chart-language"] = $("chart-language").value;
    return entries;
  }

  // --- Create, Cancel ----------------------------------------------------------------------------

  function clearMessages() {
    refused = null;
    $("error").textContent = "";
    document.querySelectorAll("#entries .field-error").forEach(function (e) { e.textContent = ""; });
    document.querySelectorAll("#entries [aria-invalid]").forEach(function (e) { e.removeAttribute("aria-invalid"); });
  }

  function setBusy(busy) {
    $("create").disabled = busy;
    $("cancel").disabled = !busy;
    SAVES.forEach(function (id) { $(id).disabled = busy || !made || made.changed; });
  }

  // Every Save of a chart, which an entry changed since its Create disables until the next.
  var SAVES = ["save", "save-pdf", "save-report", "save-preview", "save-view", "save-panels"];
  var entriesChanged = 0;  // entry changes since the page opened
  function entryChanged() {
    ++entriesChanged;
    if (made && !made.changed) {
      made.changed = true;
      setBusy(!!job);
    }
  }

  function forget() {
    made = null;
    $("warnings").textContent = "";
    stopAnimation();
    ["preview", "view", "panels"].forEach(function (id) {
      $(id).width = $(id).height = 0;
      $(id + "-figure").hidden = true;
    });
  }

  function create(event) {
    event.preventDefault();
    if (job) return;
    clearMessages();
    forget();
    setBusy(true);
    showProgress(0);
    $("status").textContent = text("drawing");
    var changes = entriesChanged;
    // The preview and the lens view, which take about as long as the chart, its measurement and
    // its report together, are made beside them in a worker of their own.
    var parts = [null, null];
    var arrived = function (part, message) {
      if (job !== pair[0]) return;  // the job already ended: cancelled, or the other part refused
      parts[part] = message;
      // Both parts are planned alike and refuse alike: the first refusal ends the job.
      if (!message.answer.ok) finish(message.answer, {}, {}, args, 0);
      else if (parts[0] && parts[1])
        finish(parts[0].answer, Object.assign({}, parts[0].files, parts[1].files), parts[1].sizes, args,
          Math.max(parts[0].memory, parts[1].memory), changes);
    };
    var pair = createWorkers();
    job = pair[0];
    viewJob = pair[1];
    job.listener = function (message) {
      if (message.type === "range") showRange(message.range);
      else if (message.type === "progress") showProgress(message.percent);
      else if (message.type === "done") arrived(0, message);
    };
    viewJob.listener = function (message) {
      if (message.type === "done") arrived(1, message);
    };
    var args = request();
    job.postMessage({ type: "create", args: args, chartLater: STREAMING, part: 0, largest: LARGEST_DOWNLOAD });
    viewJob.postMessage({ type: "create", args: args, chartLater: STREAMING, part: 1, largest: LARGEST_DOWNLOAD });
  }

  // Create's two workers, started as the page opens and kept from one chart to the next: an engine
  // that has made a chart makes the next sooner. Workers that grew past KEPT_MEMORY are let go.
  var creators = null;
  var KEPT_MEMORY = 256 * 1024 * 1024;
  // The chart each of them makes first, unseen, to warm its engine up: a person's first chart then
  // runs at the speed of the next.
  var WARM_CHART = { width: "5", height: "5" };
  function createWorkers() {
    if (!creators) {
      // An idle worker tells only of its own failure (its warm-up's): both go; the next Create starts new ones.
      var route = function (message, worker) {
        if (worker.listener) worker.listener(message, worker);
        else if (message.type === "done" && creators && creators.indexOf(worker) >= 0) {
          creators.forEach(function (each) { each.terminate(); });
          creators = null;
        }
      };
      creators = [startWorker(route), startWorker(route)];
      creators.forEach(function (worker, part) {
        worker.postMessage({ type: "warm", args: WARM_CHART, chartLater: STREAMING, part: part, largest: LARGEST_DOWNLOAD });
      });
    }
    return creators;
  }

  // The engines stop at once; they had written nothing anywhere. A job in one of Create's workers
  // ends both: the next Create starts a new pair.
  function stopJob() {
    var stopped = [job, viewJob];
    if (creators && creators.indexOf(job) >= 0) {
      stopped = stopped.concat(creators);
      creators = null;
    }
    stopped.forEach(function (worker) { if (worker) worker.terminate(); });
    job = viewJob = null;
  }

  // A worker that refused or failed is let go too: a refusal costs little to make again.
  function endJob(answer, memory) {
    if (!answer.ok || memory > KEPT_MEMORY) {
      stopJob();
      return;
    }
    job.listener = viewJob.listener = null;
    job = viewJob = null;
  }

  function finish(answer, files, sizes, args, memory, changes) {
    endJob(answer, memory);
    if (answer.ok) {
      // An entry changed while it was made: it shows, but is not the entries' chart to save.
      made = { answer: answer, files: files, sizes: sizes, args: args, changed: changes !== entriesChanged };
      showProgress(100, true);
      showDone(answer);
      showPictures(files, sizes);
      describePictures(answer);
    } else {
      showProgress(0);
      $("status").textContent = "";
      refuse(answer);
    }
    setBusy(false);
  }

  function cancel() {
    if (!job) return;
    stopJob();
    createWorkers();
    showProgress(0);
    // A streamed file is aborted: the browser drops what was written and the file stays as it was.
    $("status").textContent = text(saving ? "saveCancelled" : "cancelled");
    saving = false;
    dropWritable();
    setBusy(false);
  }

  // The refusal under the buttons, and beside the entry it names, in the page's language.
  var refused = null;  // the refusal shown, worded again when the language changes
  function refuse(answer) {
    refused = answer;
    var words = answer[language] || answer;
    var message = words.message + (words.hint ? "\n" + words.hint : "");
    $("error").textContent = message;
    var beside = answer.entry && $(answer.entry + "-error");
    if (beside) {
      beside.textContent = message;
      $(answer.entry).setAttribute("aria-invalid", "true");
    }
  }

  // The bar tells how much of the chart file is written; what follows it (the preview, the
  // measurement, the lens view, closing a file) has no measure, and the bar says so.
  function showProgress(percent, ended) {
    var bar = $("progress");
    if (percent >= 100 && !ended) bar.removeAttribute("value");
    else bar.value = percent;
  }

  function showDone(answer) {
    $("status").textContent = text("done").replace("{w}", answer.width).replace("{h}", answer.height).replace("{dpi}", answer.dpi);
    $("warnings").textContent = "";
    answer.warnings.forEach(function (warning) {
      var item = document.createElement("li");
      item.textContent = text("warning") + warning;
      $("warnings").appendChild(item);
    });
  }

  function showPictures(files, sizes) {
    var shown = made;
    createImageBitmap(new Blob([files.preview], { type: "image/png" })).then(function (picture) {
      if (made !== shown) return;
      var canvas = $("preview");
      canvas.width = picture.width;
      canvas.height = picture.height;
      canvas.getContext("2d").drawImage(picture, 0, 0);
      $("preview-figure").hidden = false;
    });
    if (files.frames) {
      animate($("view"), new Uint8Array(files.frames), sizes.frames);
      $("view-figure").hidden = false;
    }
    if (files.panels) {
      showGrey($("panels"), new Uint8Array(files.panels), sizes.panels);
      $("panels-figure").hidden = false;
    }
  }

  // The pictures' text alternatives, from the chart's answer.
  function describePictures(answer) {
    var words = { w: answer.width, h: answer.height, dpi: answer.dpi, first: answer.range[0], last: answer.range[1],
      strips: answer.strips, lpi: answer.viewLpi };
    var fill = function (key) { return text(key).replace(/\{(\w+)\}/g, function (all, name) { return words[name]; }); };
    $("preview").setAttribute("aria-label", fill("previewAlt"));
    $("view").setAttribute("aria-label", fill("viewAlt"));
    $("panels").setAttribute("aria-label", fill("panelsAlt"));
  }

  // Grey pixels, as the engine made them, on a canvas.
  function showGrey(canvas, grey, size) {
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.getContext("2d").putImageData(greyImage(canvas, grey, size), 0, 0);
  }

  // Each grey pixel as one opaque RGBA word: red, green and blue the grey, in the byte order of
  // the browser's words (little-endian on every machine browsers run on).
  function greyImage(canvas, grey, size) {
    var picture = canvas.getContext("2d").createImageData(size.width, size.height);
    var words = new Uint32Array(picture.data.buffer);
    for (var i = 0; i < grey.length; ++i) words[i] = 0xff000000 | grey[i] * 0x010101;
    return picture;
  }

  // The lens view's frames played as its GIF file plays them: forth over every frame and back
  // over those between the two ends, each for the file's delay, for as long as the chart shows.
  var animation = null;
  function animate(canvas, grey, size) {
    var bytes = size.width * size.height;
    var count = Math.floor(grey.length / bytes);
    var frames = [];  // each frame's picture, made as it is first shown
    var order = [];
    for (var forth = 0; forth < count; ++forth) order.push(forth);
    for (var back = count - 2; back > 0; --back) order.push(back);
    canvas.width = size.width;
    canvas.height = size.height;
    var shown = 0;
    var show = function () {
      var frame = order[shown];
      if (!frames[frame]) frames[frame] = greyImage(canvas, grey.subarray(frame * bytes, (frame + 1) * bytes), size);
      canvas.getContext("2d").putImageData(frames[frame], 0, 0);
      shown = (shown + 1) % order.length;
      animation = setTimeout(show, size.delay * 10);
    };
    stopAnimation();
    if (count) show();
  }

  function stopAnimation() {
    clearTimeout(animation);
    animation = null;
  }

  // --- Save --------------------------------------------------------------------------------------

  function stem() { return made.answer.name.replace(/\.tiff$/, ""); }

  function size(bytes) { return (bytes / 1048576).toFixed(0) + " MiB"; }

  function dropWritable() {
    if (writable) writable.abort().catch(function () {});
    writable = null;
  }

  // Each file of the chart made on Save: the name proposed for it and what the save picker offers.
  function fileOf(kind) {
    return kind === "pdf"
      ? { name: stem() + ".pdf", types: [{ description: "PDF", accept: { "application/pdf": [".pdf"] } }] }
      : { name: made.answer.name, types: [{ description: "TIFF", accept: { "image/tiff": [".tiff", ".tif"] } }] };
  }

  // The busy state of a save in a worker of Create's: its lens view worker, whose engine is warm from
  // painting the chart's rows while the other may still be encoding a lens view file being saved.
  function startSaving(listener) {
    clearMessages();
    saving = true;
    setBusy(true);
    showProgress(0);
    $("status").textContent = text("saving");
    job = createWorkers()[1];
    job.listener = function (message, worker) {
      if (worker !== job) return;
      if (message.type === "progress") showProgress(message.percent);
      else listener(message, worker);
    };
    return job;
  }

  // The chart's TIFF ("chart") or PDF ("pdf") streamed into the file the user picks: the worker
  // paints and hands over a piece, the page writes it and asks for the next, so one piece at a time
  // is in memory.
  function streamFile(kind) {
    var file = fileOf(kind);
    window.showSaveFilePicker({ suggestedName: file.name, types: file.types }).then(function (handle) {
      writableName = handle.name;
      return handle.createWritable();
    }).then(function (opened) {
      writable = opened;
      writing = 0;
      askLater = false;
      startSaving(function (message, worker) {
        if (message.type === "piece") writePiece(message.bytes, worker);
        else if (message.type === "done") endStream(message.answer);
      }).postMessage({ type: "stream", args: made.args, file: kind });
    }).catch(function (error) {
      if (error.name !== "AbortError") endStream({ ok: false, message: String(error.message || error), hint: "", entry: "" });
    });
  }

  // The PDF where the browser can only download it: made whole in the worker, a piece at a time
  // into a Blob the browser may keep out of the page's memory, refused past the largest download.
  function downloadPdf() {
    var chart = made;
    startSaving(function (message) {
      if (message.type !== "done") return;
      writableName = fileOf("pdf").name;
      endStream(message.answer);
      if (message.answer.ok && chart === made) download(writableName, message.file);
    }).postMessage({ type: "pdf", args: made.args, largest: LARGEST_DOWNLOAD });
  }

  // The worker paints the next piece while the page writes the last: a piece is asked for once
  // at most one write is still going, so no more than three pieces are held at once. The file
  // stream writes in order and closes after the writes before it. A write that fails once the
  // save was cancelled is the cancel's own doing, and not told.
  var writing = 0;      // writes of the stream not yet done
  var askLater = false; // the next piece is asked for as a write ends
  function writePiece(bytes, worker) {
    var file = writable;
    var failed = function (error) { if (file === writable) failStream(error); };
    var ask = function () {
      askLater = false;
      if (worker === job) worker.postMessage({ type: "next" });
    };
    if (bytes.byteLength === 0) {
      file.close().then(function () { if (file === writable) endStream({ ok: true }); }, failed);
      return;
    }
    ++writing;
    file.write(bytes).then(function () {
      --writing;
      if (askLater && file === writable) ask();
    }, failed);
    if (writing <= 1) ask();
    else askLater = true;
  }

  function failStream(error) {
    endStream({ ok: false, message: String(error.message || error), hint: "", entry: "" });
  }

  // A stream that ended whole leaves its worker for the next chart; one that failed midway ends it.
  function endStream(answer) {
    saving = false;
    if (job && answer.ok) {
      job.listener = null;
      job = null;
    } else if (job) {
      stopJob();
    }
    if (answer.ok) {
      $("status").textContent = text("saved").replace("{name}", writableName);
      writable = null;
      showProgress(100, true);
    } else {
      dropWritable();
      showProgress(0);
      $("status").textContent = "";
      refuse(answer);
    }
    setBusy(false);
  }

  function save(kind) {
    if (!made || made.changed || job) return;
    if (kind === "chart" && made.answer.streamed || kind === "pdf" && STREAMING) {
      streamFile(kind);
      return;
    }
    if (kind === "pdf") {
      downloadPdf();
      return;
    }
    var encoded = ENCODED[kind];
    if (encoded && !made.files[encoded.file]) {
      if (made.files[encoded.pixels]) encodeLensView(made, kind);
      return;
    }
    var file = {
      chart: [made.answer.name, made.files.chart, "image/tiff"],
      report: [stem() + ".json", made.files.report, "application/json"],
      preview: [stem() + "-preview.png", made.files.preview, "image/png"],
      view: [stem() + "-view.gif", made.files.viewGif, "image/gif"],
      panels: [stem() + "-view.png", made.files.panelsPng, "image/png"],
    }[kind];
    if (file[1].size > LARGEST_DOWNLOAD) {
      $("error").textContent = text("tooLarge").replace("{size}", size(file[1].size)).replace("{limit}", size(LARGEST_DOWNLOAD));
      return;
    }
    download(file[0], new Blob([file[1]], { type: file[2] }));
  }

  function download(name, blob) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  }

  // The lens view's files, kept as grey pixels until first saved: each file, the pixels it is
  // encoded from and in which format.
  var ENCODED = {
    view: { file: "viewGif", pixels: "frames", format: "gif", suffix: "-view.gif" },
    panels: { file: "panelsPng", pixels: "panels", format: "png", suffix: "-view.png" },
  };

  // Encoded by the engine when first saved, then saved as any other file, in a worker of
  // Create's that waits for the next chart.
  function encodeLensView(chart, kind) {
    var encoded = ENCODED[kind];
    var size = chart.sizes[encoded.pixels];
    var encoder = createWorkers()[0];
    encoder.listener = function (message) {
      encoder.listener = null;
      if (message.type !== "encoded") {
        if (creators && creators.indexOf(encoder) >= 0) {
          creators.forEach(function (each) { each.terminate(); });
          creators = null;
        }
        if (chart === made) refuse(message.answer);
        return;
      }
      if (chart !== made) return;  // another chart was made meanwhile
      chart.files[encoded.file] = new Blob([message.bytes]);
      save(kind);
    };
    var pixels = chart.files[encoded.pixels];
    encoder.postMessage({ type: "encode", format: encoded.format, pixels: pixels, width: size.width, height: size.height,
      count: pixels.byteLength / (size.width * size.height), delay: size.delay, name: stem() + encoded.suffix });
  }

  // --- Wiring ------------------------------------------------------------------------------------

  $("entries").addEventListener("submit", create);
  $("entries").addEventListener("input", entryChanged);
  $("entries").addEventListener("change", entryChanged);
  $("cancel").addEventListener("click", cancel);
  $("save").addEventListener("click", function () { save("chart"); });
  $("save-pdf").addEventListener("click", function () { save("pdf"); });
  $("chart-language").addEventListener("change", function () { chartLanguageChosen = true; });
  $("save-report").addEventListener("click", function () { save("report"); });
  $("save-preview").addEventListener("click", function () { save("preview"); });
  $("save-view").addEventListener("click", function () { save("view"); });
  $("save-panels").addEventListener("click", function () { save("panels"); });
  $("language").addEventListener("change", function () { setLanguage($("language").value); });
  $("paper").addEventListener("change", function () {
    var option = $("paper").selectedOptions[0];
    if (!option || !option.dataset.width) return;  // "Other": the entries stay as they are
    $("width").value = option.dataset.width;
    $("height").value = option.dataset.height;
    updateFields(true);
  });
  // The count follows the paper and the strip height until typed; the range follows every entry it reads.
  ["width", "height", "strip-height", "orientation"].forEach(function (id) {
    $(id).addEventListener(id === "orientation" ? "change" : "input", function () { updateFields(true); });
  });
  $("strips").addEventListener("input", function () { stripsTyped = true; updateFields(false); });
  ["dpi", "lpi", "step"].forEach(function (id) { $(id).addEventListener("input", function () { updateFields(false); }); });

  // What the page's other parts (reading.js, Read a photo) use of it: its workers, the chart the
  // entries ask for, and its language as it changes.
  var languageListeners = [];
  window.pitchgridPage = {
    startWorker: startWorker,
    chartEntries: function () { return request(); },
    language: function () { return language; },
    onLanguage: function (listener) { languageListeners.push(listener); },
  };

  var browser = (navigator.languages && navigator.languages[0]) || navigator.language || "en";
  setLanguage(/^zh\b/i.test(browser) ? "zh" : "en");
  updateFields(false);
  createWorkers();
})();
