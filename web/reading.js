// Read a photo: the browser decodes the photo the person chose (as it shows it, its EXIF
// orientation honoured) and hands it to the engine in a worker of its own, which reads the chart
// of the entries from it. The page shows the reading, the LPI at the viewing distance, the photo
// with the strips framed where the engine read them, and the V of their bands. Where the chart is
// not found, four clicks on its corners read it again. Every rule about the reading is the engine's.
"use strict";

(function () {
  var TEXTS = {
    en: {
      title: "Read a photo",
      intro: "Photograph the printed chart under the lens sheet, all of it on a darker ground, and choose the photo: " +
        "the chart made with the entries above is read from it.",
      photo: "Photo:", distances: "The LPI at the viewing distance", camera: "Camera distance",
      viewing: "Viewing distance", thickness: "Sheet thickness", index: "Sheet index", cm: "cm", mm: "mm",
      indexNote: "PET, APET and PETG about 1.57, acrylic 1.49, polycarbonate 1.58",
      again: "Read again", undo: "Undo corner", busy: "Reading the photo…",
      reading: "Reading: {lpi} LPI ± {uncertainty} (as seen from the camera's distance)",
      atViewing: "At the viewing distance, {viewing} cm: {lpi} LPI (a sheet {thickness} mm thick, index {index}, " +
        "photographed from {camera} cm)",
      distancesNeeded: "For the LPI at the viewing distance, give the camera distance, the viewing distance and the sheet thickness.",
      corners: "Click the chart's four corners on the photo, going round it clockwise from its top left as the photo " +
        "shows it: corner {n} of 4.",
      photoCaption: "The photo: the chart's page outlined in blue, each strip framed where it was read, in green as strong as " +
        "its weight in the reading, in red where it weighs nothing",
      vCaption: "Each strip's bands per inch against its LPI, and the fitted V, whose tip is the reading: green points as " +
        "strong as their weight, red rings for strips that weigh nothing",
      photoAlt: "The photo, {w} x {h} pixels{found}",
      found: ", the chart's page outlined and its {strips} strips framed",
      vAlt: "The bands per inch of {strips} strips against their LPI, the fitted V's tip at {lpi} LPI",
      lpiAxis: "LPI", bandsAxis: "bands per inch", point: "{lpi} LPI: {bands} bands per inch, weight {weight}",
      notImage: "The file is not a picture this browser can open, or one larger than it opens",
      notImageHint: "Choose a photo, JPEG or PNG, as a phone's camera saves it, of at most 120 megapixels.",
    },
    zh: {
      title: "读照片",
      intro: "把光栅片放在打印好的测试图上拍照，整张测试图都在照片里，背景比纸暗；然后选择这张照片：按上面的设置制作的测试图将从照片中读出。",
      photo: "照片:", distances: "观看距离下的线数", camera: "相机距离", viewing: "观看距离", thickness: "光栅片厚度",
      index: "光栅片折射率", cm: "厘米", mm: "毫米", indexNote: "PET、APET、PETG 约 1.57，亚克力 1.49，聚碳酸酯 1.58",
      again: "重新读取", undo: "撤销一个角", busy: "正在读照片…",
      reading: "读数：{lpi} LPI ± {uncertainty}（从相机的距离看）",
      atViewing: "在观看距离 {viewing} 厘米处：{lpi} LPI（光栅片厚 {thickness} 毫米，折射率 {index}，拍照距离 {camera} 厘米）",
      distancesNeeded: "要得到观看距离下的线数，请填写相机距离、观看距离和光栅片厚度。",
      corners: "请在照片上点击测试图的四个角，按照片中看到的样子从左上角开始顺时针依次点击：第 {n} 个角，共 4 个。",
      photoCaption: "照片：蓝线框出测试图的页面，每一栏在读取的位置框出：绿色越深权重越大，红色表示不计入读数",
      vCaption: "每一栏每英寸的条纹数与其线数的关系，以及拟合的 V 形，V 的尖端就是读数：绿点越深权重越大，红圈表示不计入读数",
      photoAlt: "照片，{w} x {h} 像素{found}",
      found: "，测试图的页面和 {strips} 栏已框出",
      vAlt: "{strips} 栏每英寸的条纹数与其线数的关系，拟合的 V 形尖端在 {lpi} LPI",
      lpiAxis: "LPI", bandsAxis: "每英寸条纹数", point: "{lpi} LPI：每英寸 {bands} 条纹，权重 {weight}",
      notImage: "这个文件不是浏览器能打开的图片，或者图片大到浏览器打不开",
      notImageHint: "请选择手机相机保存的照片（JPEG 或 PNG），最多 1.2 亿像素。",
    },
  };
  // The distance fields, by the names the engine takes them under.
  var DISTANCES = { camera: "read-camera-distance", viewing: "read-viewing-distance",
    thickness: "read-sheet-thickness", index: "read-sheet-index" };
  // The photo is shown at most this many pixels on its longer side; the engine reads it whole.
  var SHOWN_SIDE = 1600;

  var page = window.pitchgridPage;
  var $ = function (id) { return document.getElementById(id); };
  var worker = null;    // the reader's worker, holding the last photo given
  var busy = false;
  var photo = null;     // {width, height, shown: the photo reduced to show, scale: shown / photo}
  var reading = null;   // the engine's last answer that read
  var refused = null;   // the refusal shown
  var viewing = null;   // the last answer for the LPI at the viewing distance
  var clicked = null;   // corners clicked so far, in photo pixels, while they are asked for
  var viewingAsked = 0;

  function text(key) {
    var language = page.language();
    return (TEXTS[language] && TEXTS[language][key]) || TEXTS.en[key];
  }

  function fill(key, words) {
    return text(key).replace(/\{(\w+)\}/g, function (all, name) { return words[name]; });
  }

  function setLanguage() {
    document.querySelectorAll("[data-read-text]").forEach(function (element) {
      element.textContent = text(element.getAttribute("data-read-text"));
    });
    show();
  }

  // --- The worker --------------------------------------------------------------------------------

  function readerWorker() {
    if (!worker) {
      worker = page.startWorker(function (message, from) {
        if (from !== worker) return;
        if (message.type === "reading") answered(message.answer);
        else if (message.type === "viewing" && message.id === viewingAsked) shownViewing(message.answer);
        // The engine failed outright, or could not start: it and the photo it held are gone.
        else if (message.type === "done") {
          stopWorker();
          answered({ ok: false, kind: "", en: message.answer, zh: message.answer });
        }
      });
    }
    return worker;
  }

  function stopWorker() {
    if (worker) worker.terminate();
    worker = null;
    $("read-again").disabled = true;
  }

  function setBusy(now) {
    busy = now;
    $("read-status").textContent = now ? text("busy") : "";
    $("read-again").disabled = now || !worker || !photo;
    $("read-undo").disabled = now;
  }

  // --- Reading -----------------------------------------------------------------------------------

  // A photo chosen: decoded by the browser, shown, and handed over whole to be read.
  function choose() {
    var file = $("read-file").files[0];
    if (!file) return;
    if (busy) stopWorker();
    forget();
    setBusy(true);
    createImageBitmap(file, { imageOrientation: "from-image" }).then(function (full) {
      var scale = Math.min(1, SHOWN_SIDE / Math.max(full.width, full.height));
      var size = { resizeWidth: Math.max(1, Math.round(full.width * scale)),
        resizeHeight: Math.max(1, Math.round(full.height * scale)), resizeQuality: "high" };
      return createImageBitmap(full, size).then(function (shown) {
        photo = { width: full.width, height: full.height, shown: shown, scale: shown.width / full.width };
        drawPhoto();
        readerWorker().postMessage({ type: "photo", photo: full, entries: page.chartEntries() }, [full]);
      });
    }).catch(function () {
      answered({ ok: false, kind: "NotAnImage", en: { message: TEXTS.en.notImage, hint: TEXTS.en.notImageHint },
        zh: { message: TEXTS.zh.notImage, hint: TEXTS.zh.notImageHint } });
    });
  }

  // The photo held read again with the entries as they are now, and the corners clicked if all four are.
  function readAgain() {
    if (busy || !worker || !photo) return;
    var corners = clicked && clicked.length === 4 ? [].concat.apply([], clicked) : null;
    refused = reading = null;
    setBusy(true);
    show();
    worker.postMessage({ type: "read", entries: page.chartEntries(), corners: corners });
  }

  function forget() {
    reading = refused = viewing = clicked = null;
    if (photo && photo.shown) photo.shown.close();
    photo = null;
    show();
  }

  function answered(answer) {
    setBusy(false);
    if (answer.ok) {
      reading = answer;
      refused = null;
      askViewing();
    } else {
      reading = null;
      refused = answer;
      // The chart not found: its corners are asked for, unless they were what was not found.
      if (answer.kind === "ChartNotFound" && photo && !(clicked && clicked.length === 4)) clicked = [];
      if (answer.kind === "NotAnImage" || answer.kind === "TooLarge" || answer.kind === "TooSmall") forget();
      refused = answer;
    }
    show();
  }

  // --- The LPI at the viewing distance -----------------------------------------------------------

  function askViewing() {
    ++viewingAsked;
    viewing = null;
    var request = { lpi: reading ? reading.lpi : 0, uncertainty: reading ? reading.uncertainty : 0 };
    var given = 0;
    Object.keys(DISTANCES).forEach(function (name) {
      request[name] = $(DISTANCES[name]).value.trim();
      if (name !== "index" && request[name] !== "") ++given;
    });
    // Until all three are given the engine is not asked: one is typed at a time.
    if (!reading || given < 3 || busy || !worker) {
      viewing = reading && given > 0 && given < 3 ? { ok: true, needed: true } : null;
      show();
      return;
    }
    worker.postMessage({ type: "viewing", id: viewingAsked, request: request });
  }

  function shownViewing(answer) {
    viewing = answer;
    show();
  }

  // --- Showing -----------------------------------------------------------------------------------

  function words(answer) {
    var told = answer[page.language()] || answer.en;
    return told.message + (told.hint ? "\n" + told.hint : "");
  }

  function show() {
    $("read-error").textContent = refused ? words(refused) : "";
    $("read-result").textContent = reading ? fill("reading", { lpi: reading.lpiText, uncertainty: reading.uncertaintyText }) : "";
    Object.keys(DISTANCES).forEach(function (name) {
      var id = DISTANCES[name];
      var wrong = viewing && !viewing.ok && viewing.entry === id;
      $(id + "-error").textContent = wrong ? words(viewing) : "";
      if (wrong) $(id).setAttribute("aria-invalid", "true");
      else $(id).removeAttribute("aria-invalid");
    });
    var line = "";
    if (viewing && viewing.needed) line = text("distancesNeeded");
    else if (viewing && viewing.ok && viewing.lpi) line = fill("atViewing", viewing);
    $("read-viewing").textContent = line;
    if (clicked && !busy && clicked.length < 4) $("read-status").textContent = fill("corners", { n: clicked.length + 1 });
    else if (!busy) $("read-status").textContent = "";
    $("read-undo").hidden = !clicked;
    $("read-undo").disabled = busy || !clicked || clicked.length === 0;
    $("read-again").disabled = busy || !worker || !photo;
    drawPhoto();
    drawV();
  }

  // The photo as shown, with the page's outline and each strip's frame from the reading, and the
  // corners clicked, numbered in the order clicked.
  function drawPhoto() {
    var canvas = $("read-photo");
    $("read-photo-figure").hidden = !photo;
    canvas.classList.toggle("clicking", !!clicked && clicked.length < 4);
    if (!photo) {
      canvas.width = canvas.height = 0;
      return;
    }
    canvas.width = photo.shown.width;
    canvas.height = photo.shown.height;
    var context = canvas.getContext("2d");
    context.drawImage(photo.shown, 0, 0);
    var s = photo.scale;
    var line = Math.max(1.5, canvas.width / 600);
    var outline = function (points, colour, width) {
      context.beginPath();
      points.forEach(function (p, i) { context[i ? "lineTo" : "moveTo"](p[0] * s, p[1] * s); });
      context.closePath();
      context.strokeStyle = colour;
      context.lineWidth = width;
      context.stroke();
    };
    if (reading) {
      outline(reading.corners, "rgba(0, 90, 255, 0.9)", 2 * line);
      var heaviest = Math.max.apply(null, reading.strips.map(function (strip) { return strip.weight; }));
      reading.strips.forEach(function (strip) {
        var share = heaviest > 0 ? strip.weight / heaviest : 0;
        outline(strip.outline, share > 0 ? "rgba(0, 170, 60, " + (0.35 + 0.65 * share) + ")" : "rgba(220, 0, 40, 0.45)", line);
      });
    }
    (clicked || []).forEach(function (p, i) {
      context.beginPath();
      context.arc(p[0] * s, p[1] * s, 4 * line, 0, 2 * Math.PI);
      context.fillStyle = "rgba(255, 120, 0, 0.85)";
      context.fill();
      context.fillStyle = "#000";
      context.font = Math.round(10 * line) + "px sans-serif";
      context.fillText(String(i + 1), p[0] * s + 5 * line, p[1] * s - 5 * line);
    });
    canvas.setAttribute("aria-label", fill("photoAlt", { w: photo.width, h: photo.height,
      found: reading ? fill("found", { strips: reading.strips.length }) : "" }));
  }

  // The V: each strip's band frequency against its LPI, its opacity its weight in the fit, and
  // the fitted lines slope x |LPI - reading| meeting at the reading.
  function drawV() {
    var svg = $("read-v");
    $("read-v-figure").hidden = !reading;
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    if (!reading) return;
    var strips = reading.strips;
    var W = 480, H = 300, left = 50, right = 24, top = 10, bottom = 40;
    var lpis = strips.map(function (strip) { return strip.lpi; });
    var low = Math.min.apply(null, lpis), high = Math.max.apply(null, lpis);
    if (!(high > low)) high = low + 1;
    var tallest = Math.max.apply(null, strips.map(function (strip) { return strip.frequency; })
      .concat([reading.slope * Math.max(reading.lpi - low, high - reading.lpi)]));
    if (!(tallest > 0)) tallest = 1;
    var x = function (lpi) { return left + (lpi - low) / (high - low) * (W - left - right); };
    var y = function (frequency) { return H - bottom - frequency / tallest * (H - top - bottom); };
    var add = function (name, attributes, content) {
      var element = document.createElementNS("http://www.w3.org/2000/svg", name);
      Object.keys(attributes).forEach(function (key) { element.setAttribute(key, attributes[key]); });
      if (content !== undefined) element.textContent = content;
      svg.appendChild(element);
      return element;
    };
    add("line", { x1: left, y1: H - bottom, x2: W - right, y2: H - bottom, stroke: "#444" });
    add("line", { x1: left, y1: top, x2: left, y2: H - bottom, stroke: "#444" });
    [low, (low + high) / 2, high].forEach(function (lpi) {
      add("text", { x: x(lpi), y: H - bottom + 14, "text-anchor": "middle" }, String(Math.round(lpi * 100) / 100));
    });
    [0, tallest / 2, tallest].forEach(function (frequency) {
      add("text", { x: left - 4, y: y(frequency) + 4, "text-anchor": "end" }, String(Math.round(frequency * 10) / 10));
    });
    add("text", { x: (left + W - right) / 2, y: H - 6, "text-anchor": "middle" }, text("lpiAxis"));
    add("text", { x: 12, y: (top + H - bottom) / 2, "text-anchor": "middle",
      transform: "rotate(-90 12 " + (top + H - bottom) / 2 + ")" }, text("bandsAxis"));
    var tip = Math.min(Math.max(reading.lpi, low), high);
    add("line", { x1: x(tip), y1: top, x2: x(tip), y2: H - bottom, stroke: "#0050e0", "stroke-dasharray": "4 3" });
    add("polyline", { fill: "none", stroke: "#0050e0", "stroke-width": 1.5, points: [low, tip, high].map(function (lpi) {
      return x(lpi) + "," + y(reading.slope * Math.abs(lpi - reading.lpi));
    }).join(" ") });
    var heaviest = Math.max.apply(null, strips.map(function (strip) { return strip.weight; }));
    strips.forEach(function (strip) {
      var share = heaviest > 0 ? strip.weight / heaviest : 0;
      var point = add("circle", { cx: x(strip.lpi), cy: y(strip.frequency), r: 3.5, "class": share > 0 ? "counted" : "aside",
        fill: share > 0 ? "#008a30" : "none", "fill-opacity": share > 0 ? 0.25 + 0.75 * share : 0,
        stroke: share > 0 ? "none" : "#c00028", "stroke-opacity": 0.6 });
      var title = document.createElementNS("http://www.w3.org/2000/svg", "title");
      title.textContent = fill("point", { lpi: strip.lpi, bands: strip.frequency.toFixed(3), weight: strip.weight.toFixed(3) });
      point.appendChild(title);
    });
    svg.setAttribute("aria-label", fill("vAlt", { strips: strips.length, lpi: reading.lpiText }));
  }

  // --- Corners clicked ---------------------------------------------------------------------------

  function click(event) {
    if (!clicked || clicked.length >= 4 || busy || !photo) return;
    var canvas = $("read-photo");
    // The click's place in the photo's pixels: the canvas is shown scaled to the page's width.
    var x = event.offsetX * canvas.width / canvas.clientWidth / photo.scale;
    var y = event.offsetY * canvas.height / canvas.clientHeight / photo.scale;
    clicked.push([Math.min(Math.max(x, 0), photo.width), Math.min(Math.max(y, 0), photo.height)]);
    if (clicked.length === 4) readAgain();
    else show();
  }

  function undo() {
    if (!clicked || !clicked.length || busy) return;
    clicked.pop();
    reading = null;
    show();
  }

  // --- Wiring ------------------------------------------------------------------------------------

  $("read-file").addEventListener("change", choose);
  $("read-again").addEventListener("click", readAgain);
  $("read-undo").addEventListener("click", undo);
  $("read-photo").addEventListener("click", click);
  Object.keys(DISTANCES).forEach(function (name) { $(DISTANCES[name]).addEventListener("input", askViewing); });
  page.onLanguage(setLanguage);
  setLanguage();
})();
