// The worker's part of Read a photo (worker.js hands it the requests named here). The photo the
// page decoded comes as an ImageBitmap: drawn here a band of rows at a time, its RGBA pixels
// handed to the engine, which makes them grey and keeps the photo; the chart of the entries is
// then read from it, found by the engine or within the corners a person clicked.
"use strict";

var READING_REQUESTS = {
  // {photo: an ImageBitmap, entries: the page's entries}: handed over, then read.
  photo: function (message) {
    var answer = takePhoto(message.photo);
    if (answer.ok) answer = call("pitchgrid_read", { entries: message.entries, corners: null });
    postMessage({ type: "reading", answer: answer });
  },
  // {entries, corners: [x, y] x 4 in photo pixels, or null}: the photo held, read again.
  read: function (message) {
    postMessage({ type: "reading", answer: call("pitchgrid_read", { entries: message.entries, corners: message.corners }) });
  },
  // {id, request}: the LPI at the viewing distance (see pitchgrid_viewing_lpi).
  viewing: function (message) {
    postMessage({ type: "viewing", id: message.id, answer: call("pitchgrid_viewing_lpi", message.request) });
  },
};

// The bitmap's pixels into the engine, a band of rows at a time, so that no more than a band of
// RGBA is held beside the engine's grey photo. The answer: the engine's, ok or its refusal.
function takePhoto(bitmap) {
  var width = bitmap.width, height = bitmap.height;
  var begun = JSON.parse(Module.ccall("pitchgrid_photo_begin", "string", ["number", "number"], [width, height]));
  if (!begun.ok) {
    bitmap.close();
    return begun;
  }
  var canvas = new OffscreenCanvas(width, Math.min(height, begun.rows));
  var context = canvas.getContext("2d", { willReadFrequently: true });
  for (var first = 0; first < height; first += begun.rows) {
    var rows = Math.min(begun.rows, height - first);
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(bitmap, 0, first, width, rows, 0, 0, width, rows);
    heap().set(context.getImageData(0, 0, width, rows).data, begun.band);
    Module.ccall("pitchgrid_photo_rows", "number", ["number", "number"], [first, rows]);
  }
  bitmap.close();
  return begun;
}
