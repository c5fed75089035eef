// Decodes sound files with the browser's own decoder (Web Audio's decodeAudioData, which decodes off the
// main thread and resamples to the mixer's rate), so the program only copies the samples in
// (engine/platform/web/BrowserSounds). The decoding contexts are offline ones: they never sound, so they
// need no touch to unlock them and take no part in when the game's sound starts.
Module.habitSounds = (function () {
  var Offline = typeof OfflineAudioContext !== "undefined" ? OfflineAudioContext :
      (typeof webkitOfflineAudioContext !== "undefined" ? webkitOfflineAudioContext : null);
  var contexts = new Map(); // "rate/channels" -> the context that decodes at that rate
  var nextId = 1;
  var jobs = new Map();     // id -> { samples, failed, channels }
  // For the page's figures: files the browser decoded, and those it gave back to the program.
  var counts = { decoded: 0, givenBack: 0 };

  function contextFor(rate, channels) {
    var key = rate + "/" + channels;
    if (!contexts.has(key)) contexts.set(key, new Offline(channels, 1, rate));
    return contexts.get(key);
  }

  // The samples, 16-bit and interleaved on `channels` channels (a channel the file lacks repeats its
  // last one: spread here, the mixer's own conversion takes three passes). Made as the decoder answers, in
  // a task of its own between frames, so the frame that takes them only copies.
  function interleave(buffer, channels) {
    var length = buffer.length;
    var out = new Int16Array(length * channels);
    for (var c = 0; c < channels; ++c) {
      var data = buffer.getChannelData(Math.min(c, buffer.numberOfChannels - 1));
      for (var i = 0, o = c; i < length; ++i, o += channels) {
        var s = data[i] * 32768;
        out[o] = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
      }
    }
    return out;
  }

  return {
    available: function () { return Offline !== null; },
    // Decodes `bytes` at `rate` on `channels`; a sound longer than `maxBytes` of samples is given back.
    start: function (bytes, rate, channels, maxBytes) {
      var id = nextId++;
      var job = { samples: null, failed: false, channels: channels };
      jobs.set(id, job);
      try {
        // decodeAudioData takes the bytes' buffer for itself: it gets a copy (the heap may move too).
        var done = contextFor(rate, channels).decodeAudioData(bytes.slice().buffer,
          function (buffer) {
            // Forgotten meanwhile: nothing to keep.
            if (jobs.get(id) !== job) return;
            if (buffer.length * channels * 2 > maxBytes) job.failed = true;
            else job.samples = interleave(buffer, channels);
          },
          function () { job.failed = true; });
        // Where it also answers with a promise, its refusal is the error callback's, already handled.
        if (done && done.catch) done.catch(function () { job.failed = true; });
      } catch (error) {
        console.warn("habitgame: a sound decodes in the program (" + error + ")");
        jobs.delete(id);
        return 0;
      }
      return id;
    },
    // 0 pending, 1 decoded, 2 failed.
    poll: function (id) {
      var job = jobs.get(id);
      if (job && !job.failed && !job.samples) return 0;
      if (job && job.samples) return 1;
      counts.givenBack++;
      return 2;
    },
    // The decoded sound's length in frames (samples per channel), 0 when there is none.
    frames: function (id) {
      var job = jobs.get(id);
      return job && job.samples ? job.samples.length / job.channels : 0;
    },
    // Copies the samples into the heap at `pointer` (two-byte aligned).
    take: function (id, pointer) {
      var job = jobs.get(id);
      if (!job || !job.samples) return;
      HEAP16.set(job.samples, pointer >> 1);
      counts.decoded++;
    },
    counts: counts,
    forget: function (id) {
      // A decode still under way finishes into a job nobody holds, and is dropped.
      jobs.delete(id);
    }
  };
})();

// Opening the browser's audio output (the AudioContext's constructor) holds the main thread for up to
// 100 ms: it is done while the program loads, once this script has started its downloads, rather than in
// the frame where the game opens its sound (SDL takes the context it finds in Module.SDL2). Like one SDL
// makes, it starts suspended; the page resumes it at the first touch (index.html).
setTimeout(function () {
  var Context = typeof AudioContext !== "undefined" ? AudioContext :
      (typeof webkitAudioContext !== "undefined" ? webkitAudioContext : null);
  Module.SDL2 = Module.SDL2 || {};
  if (!Context || Module.SDL2.audioContext) return;
  try {
    Module.SDL2.audioContext = new Context();
  } catch (error) {
    // SDL tries again when the game opens its sound, and plays silently if it cannot either.
  }
}, 0);
