// Decodes pictures with the browser's own decoders in a worker of the page (createImageBitmap and an
// OffscreenCanvas), so the main thread only copies the pixels in (engine/platform/web/BrowserPictures).
// The worker decodes one picture at a time; one that runs past the time budget has its worker stopped
// (and a new one carries on with the rest), and the program decodes it itself, within its own budget.
Module.habitPictures = (function () {
  function workerMain() {
    var queue = Promise.resolve();
    self.onmessage = function (event) {
      var job = event.data;
      queue = queue.then(function () {
        return decode(job).then(
          function (pixels) {
            var words = new Uint32Array(pixels.buffer);
            var opaque = true;
            // RGBA bytes to ARGB8888 words (little-endian: B, G, R, A bytes).
            for (var i = 0; i < words.length; ++i) {
              var p = words[i];
              words[i] = (p & 0xff00ff00) | ((p & 0xff) << 16) | ((p >>> 16) & 0xff);
              if (p >>> 24 !== 0xff) opaque = false;
            }
            self.postMessage({ id: job.id, pixels: pixels.buffer, opaque: opaque }, [pixels.buffer]);
          },
          function (error) {
            self.postMessage({ id: job.id, error: String(error) });
          });
      });
    };
    function decode(job) {
      var blob = new Blob([job.bytes], { type: job.type });
      // What the program's own decoders do: no colour profile or gamma applied, no EXIF rotation.
      return createImageBitmap(blob, {
        premultiplyAlpha: "none", colorSpaceConversion: "none", imageOrientation: "none"
      }).then(function (bitmap) {
        if (bitmap.width !== job.width || bitmap.height !== job.height) {
          bitmap.close();
          throw new Error("decoded at " + bitmap.width + "x" + bitmap.height);
        }
        var canvas = new OffscreenCanvas(job.width, job.height);
        var context = canvas.getContext("2d", { willReadFrequently: true });
        context.globalCompositeOperation = "copy";
        context.drawImage(bitmap, 0, 0);
        bitmap.close();
        return context.getImageData(0, 0, job.width, job.height).data;
      });
    }
  }

  var available = typeof Worker !== "undefined" && typeof Blob !== "undefined" &&
      typeof URL !== "undefined" && typeof OffscreenCanvas !== "undefined" &&
      typeof createImageBitmap !== "undefined";
  var source = null;
  var worker = null;
  var budgetMs = 400;
  var nextId = 1;
  var sent = [];        // ids in the worker's order, the first one being decoded
  var jobs = new Map(); // id -> { message, result }
  var headSince = 0;
  // For the page's figures: pictures the worker decoded, and those it gave back to the program.
  var counts = { decoded: 0, givenBack: 0 };

  function startWorker() {
    if (!source)
      source = URL.createObjectURL(new Blob(["(" + workerMain.toString() + ")()"],
                                            { type: "text/javascript" }));
    worker = new Worker(source);
    worker.onmessage = function (event) {
      var reply = event.data;
      var job = jobs.get(reply.id);
      var at = sent.indexOf(reply.id);
      if (at >= 0) sent.splice(at, 1);
      if (at === 0) headSince = performance.now();
      if (job) job.result = reply;
    };
    worker.onerror = function (event) {
      event.preventDefault();
      failAll("the picture worker failed");
    };
    headSince = performance.now();
  }
  function failAll(why) {
    sent.forEach(function (id) {
      var job = jobs.get(id);
      if (job) job.result = { error: why };
    });
    sent = [];
    if (worker) worker.terminate();
    worker = null;
  }
  // A decode past its budget: its worker goes, the others are sent again to a new one.
  function checkBudget() {
    if (!sent.length || performance.now() - headSince <= budgetMs * 2) return;
    var late = jobs.get(sent[0]);
    if (late) late.result = { error: "past the time budget" };
    var rest = sent.slice(1);
    worker.terminate();
    sent = [];
    startWorker();
    rest.forEach(function (id) {
      var job = jobs.get(id);
      if (!job) return;
      sent.push(id);
      worker.postMessage(job.message);
    });
  }

  return {
    install: function (budgetSeconds) {
      budgetMs = budgetSeconds * 1000;
      if (!available) return false;
      try {
        startWorker();
      } catch (error) {
        console.warn("habitgame: pictures decode on the main thread (" + error + ")");
        available = false;
      }
      return available;
    },
    start: function (bytes, width, height, type) {
      if (!worker) return 0;
      var id = nextId++;
      // The worker gets its own copy of the bytes (the heap may move as it grows).
      var message = { id: id, bytes: bytes.slice(), width: width, height: height, type: type };
      jobs.set(id, { message: message, result: null });
      if (!sent.length) headSince = performance.now();
      sent.push(id);
      worker.postMessage(message);
      return id;
    },
    // 0 pending, 1 decoded, 2 failed.
    poll: function (id) {
      checkBudget();
      var job = jobs.get(id);
      if (job && !job.result) return 0;
      if (job && job.result.pixels) return 1;
      counts.givenBack++;
      return 2;
    },
    // Copies the pixels into the heap at `pointer`, rows `pitch` bytes apart; -1 when there are none,
    // else 1 when every pixel is opaque, 0 when not. Forgets the id.
    take: function (id, pointer, pitch) {
      var job = jobs.get(id);
      jobs.delete(id);
      if (!job || !job.result || !job.result.pixels) return -1;
      var pixels = new Uint8Array(job.result.pixels);
      var row = job.message.width * 4;
      if (pitch === row) {
        HEAPU8.set(pixels, pointer);
      } else {
        for (var y = 0; y < job.message.height; ++y)
          HEAPU8.set(pixels.subarray(y * row, (y + 1) * row), pointer + y * pitch);
      }
      counts.decoded++;
      return job.result.opaque ? 1 : 0;
    },
    counts: counts,
    forget: function (id) {
      jobs.delete(id);
      // Still queued in the worker: its reply finds nothing and is dropped.
    }
  };
})();
