#!/usr/bin/env python3
"""Plays the web build in headless Chromium and checks it from the trace, the network and screenshots.

The page is served with the sample service from one loopback origin (sample-service --web). The test
drives the page through the DevTools protocol (cdp.py), reads the game's trace from the console (the page's
"trace=console"), taps the canvas where the desktop scripts tap, and takes canvas screenshots. In order:
  first launch: splash, consent (a touch on nothing first: no sound from before it comes out after it, as
    heard at the audio output; then both rows and Accept), the main menu with its popups, the opening, the
    first stage (pictures and sounds decoded by the browser; the frames' times, as --figures reports them);
    the files' types, compression and caching; the manifest and installability;
  relaunch (same profile): straight to the menu, from the offline cache; the menu's loop starts at the
    first touch; a revisit's downloaded bytes;
  no IndexedDB, and IndexedDB refusing to open: storage for this visit, logged once, the game plays on;
    a revisit with the HTTP cache alone;
  the game's remaining files lost on the way: the splash holds, the page says why;
  a phone: 10 Mbit/s with 40 ms round trips, no cache, touch, 844 x 390: the first frame, touches through
    the consent, then 390 x 844 shows the hint to turn the phone and 844 x 390 hides it;
  a round the page plays by itself (?autoplay=1): the four stages and the ending, the frames' times;
  nginx with the deployment's configuration (tools/web), when installed;
  the service stopped (the network cut): the page starts from its offline cache to the network notice.

Usage: browser_test.py [--web-dir DIR | --page DIR] --service BIN [--chromium PATH] [--shots DIR]
                       [--figures FILE] [--build]
  --build      run scripts/web --build-only --dir DIR first (skipped with a note when emscripten is missing)
  --chromium   default: $HABITGAME_CHROMIUM, else chromium / chromium-browser / google-chrome on PATH
  --figures    the measured figures as JSON (scripts/bench reads them)
Exit status 0 = passed, 1 = failed, 77 = skipped (no browser or no emscripten), with a note.
"""
import argparse
import base64
import json
import os
import queue
import re
import socket
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77
DESIGN_W, DESIGN_H = 1024, 614
INIT_PATH = "/rpc/mobile/other/main/init/v2"
SERVICE_PATHS = ("/rpc/", "/pictures/", "/policy/", "/pages/")
CONTENT_NAMED = re.compile(r"\.[0-9a-f]{12}\.[a-z]+$")

# Runs in every document before the page: records when the first touch came (window.habitFirstTouchMs)
# and hears the game's audio output, the blocks SDL's Web Audio back end fills (window.habitAudible: the
# times of blocks with sound in them). Headless Chromium renders audio even with --mute-audio.
AUDIO_PROBE = """
(() => {
  window.habitAudible = [];
  for (const name of ["pointerdown", "touchstart", "mousedown"])
    addEventListener(name, () => { window.habitFirstTouchMs = window.habitFirstTouchMs || performance.now(); },
                     { capture: true });
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = create.apply(this, args);
    let handler = null;
    Object.defineProperty(node, "onaudioprocess", {
      get: () => handler,
      set: (fn) => {
        handler = fn;
        node.addEventListener("audioprocess", (event) => {
          fn.call(node, event);
          const data = event.outputBuffer.getChannelData(0);
          for (let i = 0; i < data.length; i += 8)
            if (Math.abs(data[i]) > 0.001) { window.habitAudible.push(performance.now()); break; }
        });
      },
    });
    return node;
  };
})();
"""


def skip(note):
    print(f"SKIPPED: {note}")
    sys.exit(SKIP)


def find_chromium(given):
    for candidate in [given, os.environ.get("HABITGAME_CHROMIUM"), "chromium", "chromium-browser",
                      "google-chrome"]:
        if candidate:
            path = shutil.which(candidate)
            if path:
                return path
    return None


class Failure(Exception):
    pass


class Page:
    """One tab of the game: its console trace, its canvas, taps and screenshots."""

    def __init__(self, browser, url, context=None, before=None, setup=()):
        """Opens `url` in a new tab (of browser context `context`), after running `before` in each new
        document and sending the DevTools commands of `setup` (emulation, network conditions)."""
        self.browser = browser
        params = {"url": "about:blank"}
        if context:
            params["browserContextId"] = context
        target = browser.send("Target.createTarget", params)["targetId"]
        self.target = target
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.trace = []      # the game's trace events, in order
        self.console = []    # every other console line
        self.responses = {}  # request id -> what the network answered (url, status, headers, bytes, source)
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Network.enable")
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": AUDIO_PROBE + (before or "")})
        for method, method_params in setup:
            self.call(method, method_params)
        self.call("Page.navigate", {"url": url})

    def call(self, method, params=None, timeout=30):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def pump(self, wait):
        """Takes the browser's events for up to `wait` seconds (returns at the first one)."""
        try:
            event = self.browser.events.get(timeout=wait)
        except queue.Empty:
            return
        while event is not None:
            if event.get("sessionId") == self.session:
                self._take(event)
            try:
                event = self.browser.events.get_nowait()
            except queue.Empty:
                return
        raise Failure("the browser ended")

    def _take(self, event):
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", []))
            for line in text.splitlines():
                try:
                    record = json.loads(line)
                except ValueError:
                    record = None
                if isinstance(record, dict) and "ev" in record:
                    self.trace.append(record)
                else:
                    self.console.append(line)
        elif method == "Network.responseReceived":
            response = params["response"]
            self.responses[params["requestId"]] = {
                "url": response["url"], "status": response["status"], "type": response.get("mimeType"),
                "headers": {k.lower(): v for k, v in response.get("headers", {}).items()},
                "cached": response.get("fromDiskCache") or response.get("fromMemoryCache") or
                response.get("fromPrefetchCache"), "worker": response.get("fromServiceWorker"), "bytes": 0}
        elif method == "Network.loadingFinished" and params["requestId"] in self.responses:
            self.responses[params["requestId"]]["bytes"] = params.get("encodedDataLength", 0)
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console.append("exception: " + details.get("exception", {}).get("description", details.get("text", "")))

    def wait_for(self, what, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            found = predicate()
            if found:
                return found
            left = deadline - time.monotonic()
            if left <= 0:
                tail = "\n  ".join(json.dumps(e, ensure_ascii=False)[:160] for e in self.trace[-15:])
                raise Failure(f"waited {timeout} s for {what}; last trace lines:\n  {tail}\nconsole: "
                              f"{self.console[-10:]}")
            self.pump(min(left, 0.1))

    def event(self, what, start=0, timeout=30, **fields):
        """Waits for a trace event (from index `start`) whose fields have these values; returns its index."""
        def match():
            for index in range(start, len(self.trace)):
                record = self.trace[index]
                if all(record.get(key) == value for key, value in fields.items()):
                    return index + 1
            return None
        return self.wait_for(what, match, timeout) - 1

    def settle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(end - time.monotonic())

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def canvas_rect(self):
        rect = self.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                             " return [r.left, r.top, r.width, r.height]; })()")
        if not rect or rect[2] <= 0 or rect[3] <= 0:
            raise Failure(f"no canvas on the page ({rect})")
        return rect

    def tap(self, x, y):
        """A tap at a design point (origin bottom-left, y up), as the desktop scripts give them."""
        left, top, width, height = self.canvas_rect()
        px = left + x * width / DESIGN_W
        py = top + (DESIGN_H - y) * height / DESIGN_H
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": px, "y": py, "button": "left",
                                                   "buttons": 1 if kind == "mousePressed" else 0,
                                                   "clickCount": 0 if kind == "mouseMoved" else 1})
            self.pump(0.03)

    def touch(self, x, y):
        """A finger's tap at a design point, as on a phone's touch screen."""
        left, top, width, height = self.canvas_rect()
        point = {"x": left + x * width / DESIGN_W, "y": top + (DESIGN_H - y) * height / DESIGN_H}
        self.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        self.pump(0.05)
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        self.pump(0.05)

    def screenshot(self, path):
        left, top, width, height = self.canvas_rect()
        data = self.call("Page.captureScreenshot", {"format": "png", "clip": {
            "x": left, "y": top, "width": width, "height": height, "scale": 1}})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})


def check_drawn(page, path, what):
    """Something was drawn: the screenshot has the canvas's size and many colours, not a blank frame. The
    browser decodes the picture (no imaging library needed here)."""
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    found = page.call("Runtime.evaluate", {"awaitPromise": True, "returnByValue": True, "expression": f"""
        new Promise(resolve => {{
            const image = new Image();
            image.onload = () => {{
                const c = document.createElement("canvas");
                c.width = 128; c.height = 77;
                const g = c.getContext("2d");
                g.drawImage(image, 0, 0, 128, 77);
                const px = g.getImageData(0, 0, 128, 77).data, seen = new Set();
                for (let i = 0; i < px.length; i += 4) seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
                resolve([image.width, image.height, seen.size]);
            }};
            image.onerror = () => resolve([0, 0, 0]);
            image.src = "data:image/png;base64,{data}";
        }})"""})["result"].get("value") or [0, 0, 0]
    width, height, colours = found
    if width < DESIGN_W // 2 or height < DESIGN_H // 2:
        raise Failure(f"{what}: screenshot {path} is {width}x{height}, smaller than the canvas")
    if colours < 16:
        raise Failure(f"{what}: screenshot {path} looks blank ({colours} colours)")


def scenes(page):
    return [e["to"] for e in page.trace if e["ev"] == "scene"]


def audible_since(page, since_ms):
    """The times (page ms) of audio output blocks with sound in them after `since_ms`."""
    return page.evaluate(f"(window.habitAudible || []).filter(t => t > {since_ms})")


def touch_time(page):
    return page.evaluate("window.habitFirstTouchMs || 0")


def page_files(page, origin):
    """The answers for the page's own files (not the service's), by file name."""
    files = {}
    for response in page.responses.values():
        url = response["url"].split("?")[0]
        if url.startswith(origin + "/") and not url.startswith(tuple(origin + p for p in SERVICE_PATHS)):
            files[url[len(origin) + 1:] or "index.html"] = response
    return files


def check_serving(page, origin):
    """Types, compression and caching of the first visit's files, as a deployment must send them."""
    files = page_files(page, origin)
    wanted = {".wasm": "application/wasm", ".data": "application/octet-stream", ".js": "application/javascript",
              ".html": "text/html", ".webmanifest": "application/manifest+json", ".png": "image/png"}
    kinds = set()
    for name, response in files.items():
        if response["status"] != 200:
            raise Failure(f"{name}: status {response['status']} on the first visit")
        extension = os.path.splitext(name)[1]
        kinds.add(extension)
        if extension in wanted and not response["headers"].get("content-type", "").startswith(wanted[extension]):
            raise Failure(f"{name}: type {response['headers'].get('content-type')}, not {wanted[extension]}")
        cache = response["headers"].get("cache-control", "")
        content_named = CONTENT_NAMED.search(name) is not None
        if content_named != ("immutable" in cache) or (not content_named and "no-cache" not in cache):
            raise Failure(f"{name}: Cache-Control '{cache}'")
        if not response["headers"].get("etag"):
            raise Failure(f"{name}: no ETag")
        if extension in (".wasm", ".data", ".js") and response["headers"].get("content-encoding") not in ("br", "gzip"):
            raise Failure(f"{name}: sent uncompressed")
    if not {".html", ".js", ".wasm", ".data", ".webmanifest"} <= kinds:
        raise Failure(f"the first visit fetched only {sorted(files)}")


def revisit_bytes(page, origin):
    """What a revisit took from the network for the page's files (bytes, names): nothing content-named."""
    total, fetched = 0, []
    for name, response in page_files(page, origin).items():
        if response["cached"] or response["worker"]:
            continue
        total += response["bytes"]
        fetched.append(f"{name} {response['status']}")
        if CONTENT_NAMED.search(name) and response["status"] == 200:
            raise Failure(f"the revisit downloaded {name} again")
    return total, fetched


def first_launch(page, shots, origin):
    page.event("the splash scene", ev="scene", to="LogoScene", timeout=60)
    page.wait_for("the first drawn frame", lambda: any("first frame drawn" in l for l in page.console))
    page.event("the splash sound", ev="sound", op="play", file="lumiq.mp3", timeout=10)
    check_drawn(page, page.screenshot(os.path.join(shots, "splash.png")), "splash")

    consent = page.event("the consent scene", ev="scene", to="PrivacyPopupScene", timeout=15)
    page.settle(0.5)
    check_drawn(page, page.screenshot(os.path.join(shots, "consent.png")), "consent")
    if page.evaluate("document.documentElement.lang") != "ko":
        raise Failure(f"the page's language is {page.evaluate('document.documentElement.lang')}, not the game's")
    # The first touch lands where the consent has nothing: the audio starts, and nothing started before
    # (the studio's jingle) may come out now.
    mark = len(page.trace)
    page.tap(60, 590)
    page.settle(1.2)
    touched = touch_time(page)
    late = audible_since(page, touched)
    if not touched or late:
        raise Failure(f"sound from before the first touch came out after it ({len(late)} blocks)")
    if any(e["ev"] == "sound" and e.get("op") == "play" for e in page.trace[mark:]):
        raise Failure("the empty spot of the consent played a sound")
    page.tap(300, 377)  # the first row
    mark = page.event("the first row's sound", start=mark, ev="sound", file="sound/ui_base_2.mp3") + 1
    page.settle(0.4)
    if not audible_since(page, touched):
        raise Failure("the first row's sound did not come out (the audio probe hears nothing)")
    page.tap(300, 289)  # the second row
    mark = page.event("the second row's sound", start=mark, ev="sound", file="sound/ui_base_2.mp3") + 1
    page.tap(512, 191)  # Accept
    accepted = page.event("the consent kept", start=mark, ev="setting", key="isCheckPrivacy", value=True)
    state = page.evaluate("Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'")
    if state != "running":
        raise Failure(f"the sound did not start with the first touches (audio context: {state})")

    page.event("the main menu", start=accepted, ev="scene", to="MainScene", timeout=15)
    init = origin + INIT_PATH
    page.event("the start-up request", start=accepted, ev="http", method="POST", url=init)
    page.event("the start-up answer", start=accepted, ev="http_done", url=init, ok=True, status=200)
    page.event("the first event picture", start=accepted, ev="http_done", url=origin + "/pictures/event_1.png",
               ok=True)
    page.event("the first event's report", start=accepted, ev="http_done",
               url=origin + "/rpc/mobile/advertise/event", ok=True)
    page.settle(1.5)  # the event popup grows in
    check_drawn(page, page.screenshot(os.path.join(shots, "event_popup.png")), "event popup")
    mark = len(page.trace)
    page.tap(766, 470)  # closes the first event
    mark = page.event("the first event closed", start=mark, ev="flush") + 1
    page.settle(1.0)
    page.tap(766, 470)  # closes the second event; the cross-promotion popup follows
    mark = page.event("the second event closed", start=mark, ev="setting", key="popup_index", value=1) + 1
    page.settle(1.2)
    page.tap(842, 512)  # closes the cross-promotion popup
    mark = page.event("the promotion popup closed", start=mark, ev="sound", file="sound/ui_base_2.mp3") + 1
    page.settle(1.0)
    check_drawn(page, page.screenshot(os.path.join(shots, "main_menu.png")), "main menu")

    page.tap(511, 91)  # the start bar
    mark = page.event("the start bar's sound", start=mark, ev="sound", file="sound/ui_base_4.mp3") + 1
    mark = page.event("the game scene", start=mark, ev="scene", to="GameHabitCharacter", transition="fade")
    page.event("the opening's narration", start=mark, ev="sound", file="game5_0/narr_op.mp3", timeout=15)
    page.settle(1.2)  # the opening picture is tappable after 1 s
    check_drawn(page, page.screenshot(os.path.join(shots, "opening.png")), "opening")
    page.tap(512, 307)
    page.event("the first stage's music", start=mark, ev="music", op="play", file="sound/play0.mp3", timeout=15)
    page.settle(3.0)

    order = scenes(page)
    if order[:3] != ["LogoScene", "PrivacyPopupScene", "MainScene"]:
        raise Failure(f"first launch scenes {order}")
    stray = [e for e in page.trace if e["ev"] == "http" and not e["url"].startswith(origin + "/")]
    if stray:
        raise Failure(f"requests to another origin than the page's: {stray[:3]}")
    check_serving(page, origin)
    # The consent's flush reached IndexedDB, and the offline cache is filled, before the tab goes.
    page.wait_for("the storage saved", lambda: any("storage saved" in l for l in page.console))
    page.wait_for("the offline cache", lambda: any("offline cache ready" in l for l in page.console))
    check_installable(page)
    # The pictures were decoded off the main thread, by the browser in the page's worker.
    pictures = page.evaluate("Module.habitPictures.counts")
    if not pictures or pictures.get("decoded", 0) < 10:
        raise Failure(f"the picture worker decoded {pictures}")
    # So were the sounds, by the browser's audio decoder: the consent's click, the menu's, the opening's.
    sounds = page.evaluate("Module.habitSounds.counts")
    if not sounds or sounds.get("decoded", 0) < 5:
        raise Failure(f"the browser decoded the sounds {sounds}")
    return dict(page.evaluate("Module.habitFrameStats"), pictures=pictures, sounds=sounds)


def check_installable(page):
    """The browser's own verdict: the manifest parses (landscape, full screen, icons) and the page can be
    installed (manifest, icons and the service worker all there)."""
    manifest = page.call("Page.getAppManifest")
    if manifest.get("errors"):
        raise Failure(f"the manifest has errors: {manifest['errors']}")
    data = json.loads(manifest.get("data") or "{}")
    if data.get("orientation") != "landscape" or data.get("display") != "fullscreen" or \
            len(data.get("icons", [])) < 2:
        raise Failure(f"the manifest: {data}")
    try:
        errors = page.call("Page.getInstallabilityErrors").get("installabilityErrors", [])
    except RuntimeError as error:  # an older Chromium without the command
        print(f"NOTE: installability not asked: {error}")
        errors = []
    if errors:
        raise Failure(f"the page cannot be installed: {errors}")


def relaunch(page, shots, origin):
    page.event("the splash scene", ev="scene", to="LogoScene", timeout=60)
    page.event("the main menu", ev="scene", to="MainScene", timeout=20)
    order = scenes(page)
    if order[:2] != ["LogoScene", "MainScene"]:
        raise Failure(f"relaunch scenes {order}: the consent was not kept")
    music = page.event("the menu music", ev="sound", op="play", file="back.mp3", loop=True)
    page.settle(1.0)
    if audible_since(page, 0):
        raise Failure("sound came out before the first touch")
    check_drawn(page, page.screenshot(os.path.join(shots, "relaunch.png")), "relaunch")
    # The menu's music, started before any touch, starts at the touch (on the grass, where nothing is) from
    # its beginning.
    page.tap(40, 40)
    page.settle(1.0)
    if not audible_since(page, touch_time(page)):
        raise Failure(f"the menu music (trace line {music}) did not start at the first touch")
    files = page_files(page, origin)
    if not all(r["worker"] or r["cached"] for name, r in files.items() if CONTENT_NAMED.search(name)):
        raise Failure("the revisit did not start from the offline cache")
    return revisit_bytes(page, origin)


def without_indexeddb(page):
    """No IndexedDB (a private window): the game plays on with storage for this visit only, logged once."""
    page.event("the consent scene", ev="scene", to="PrivacyPopupScene", timeout=60)
    notes = [l for l in page.console if "storage for this visit only" in l]
    if len(notes) != 1:
        raise Failure(f"no IndexedDB: logged {len(notes)} times ({page.console[-5:]})")
    page.tap(300, 377)
    page.tap(300, 289)
    page.tap(512, 191)
    page.event("the consent kept", ev="setting", key="isCheckPrivacy", value=True)
    page.event("the main menu", ev="scene", to="MainScene", timeout=15)
    if any("Aborted" in l or l.startswith("exception") for l in page.console):
        raise Failure(f"no IndexedDB: the page failed: {page.console[-5:]}")


def rest_lost(page, shots):
    """The game's remaining files never arrive: the game holds its splash, with the loading bar, and the
    page says the game could not finish loading."""
    page.wait_for("the hold at the splash", lambda: any("waiting for the game's files" in l for l in page.console),
                  timeout=60)
    page.wait_for("the page's message", lambda: page.evaluate(
        "getComputedStyle(document.getElementById('message')).display !== 'none'"), timeout=30)
    if any(e["ev"] == "scene" and e["to"] != "LogoScene" for e in page.trace):
        raise Failure(f"the game went past its splash without its files: {scenes(page)}")
    data = page.call("Page.captureScreenshot", {"format": "png"})["data"]
    with open(os.path.join(shots, "rest_lost.png"), "wb") as f:
        f.write(base64.b64decode(data))


def offline(page, shots):
    """The service is gone (the network cut): the page starts from its offline cache and the game shows its
    network notice."""
    page.event("the splash scene", ev="scene", to="LogoScene", timeout=60)
    page.event("the main menu", ev="scene", to="MainScene", timeout=20)
    page.wait_for("the failed start-up exchange",
                  lambda: any(e["ev"] == "http_done" and e["url"].endswith(INIT_PATH) and not e["ok"]
                              for e in page.trace), timeout=30)
    page.settle(1.0)
    check_drawn(page, page.screenshot(os.path.join(shots, "offline_notice.png")), "offline notice")


def phone(page, shots):
    """A phone on a 10 Mbit/s link with 40 ms round trips: the splash's first frame and the frames' times up to
    the menu with its start-up answer (reported), then the phone held upright shows the hint to turn it, gone
    when turned."""
    page.wait_for("the first drawn frame", lambda: any("first frame drawn" in l for l in page.console),
                  timeout=60)
    first_ms = page.evaluate("Module.habitFirstFrameMs")
    page.event("the consent scene", ev="scene", to="PrivacyPopupScene", timeout=30)
    # A child's fingers, held sideways: both rows, then Accept, into the menu.
    page.settle(0.5)
    for x, y in ((300, 377), (300, 289), (512, 191)):
        page.touch(x, y)
        page.settle(0.3)
    page.event("the consent kept (touch)", ev="setting", key="isCheckPrivacy", value=True)
    page.event("the main menu (touch)", ev="scene", to="MainScene", timeout=30)
    page.settle(1.5)
    frames = page.evaluate("Module.habitFrameStats")
    for width, height, shown in ((390, 844, True), (844, 390, False)):
        page.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 2, "mobile": True})
        page.settle(0.6)
        visible = page.evaluate("getComputedStyle(document.getElementById('turn')).display !== 'none'")
        data = page.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(os.path.join(shots, f"phone_{width}x{height}.png"), "wb") as f:
            f.write(base64.b64decode(data))
        if visible != shown:
            raise Failure(f"at {width} x {height} the turn hint is {'shown' if visible else 'hidden'}")
    return first_ms, frames


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def start_nginx(page_dir, service_origin, work):
    """Debian's nginx on loopback with the deployment's own site configuration (tools/web); None without
    nginx."""
    binary = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if not binary:
        return None, None
    port = free_port()
    with open(os.path.join(ROOT, "tools", "web", "nginx-site.conf")) as f:
        site = f.read().replace("@LISTEN@", f"127.0.0.1:{port}").replace("@PAGE@", page_dir)
    site = site.replace("@SERVICE@", service_origin)
    brotli = "/usr/lib/nginx/modules/ngx_http_brotli_static_module.so"
    if not os.path.exists(brotli):
        site = site.replace("brotli_static on;", "")
    with open(os.path.join(work, "site.conf"), "w") as f:
        f.write(site)
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write((f"load_module {brotli};\n" if os.path.exists(brotli) else "") +
                f"daemon off; master_process off; pid {work}/nginx.pid; error_log {work}/error.log;\n"
                "events {}\nhttp {\n  include /etc/nginx/mime.types;\n  access_log off;\n" +
                "".join(f"  {kind}_temp_path {work}/{kind};\n"
                        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")) +
                f"  include {work}/site.conf;\n}}\n")
    process = subprocess.Popen([binary, "-p", work, "-c", os.path.join(work, "nginx.conf")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    origin = f"http://127.0.0.1:{port}"
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"nginx did not start: {process.stderr.read()}")
        try:
            urllib.request.urlopen(origin + "/", timeout=1).read()
            return process, origin
        except OSError:
            time.sleep(0.05)
    process.kill()
    raise Failure("nginx did not answer")


def check_nginx(origin):
    """The deployment's configuration sends what the page needs: types, precompressed files, caching,
    revalidation, and the service through the same origin."""
    def get(name, **headers):
        request = urllib.request.Request(origin + "/" + name, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, {k.lower(): v for k, v in response.headers.items()}, response.read()
        except urllib.error.HTTPError as error:
            return error.code, {k.lower(): v for k, v in error.headers.items()}, b""
    status, headers, body = get("")
    if status != 200 or "no-cache" not in headers.get("cache-control", "") or not headers.get("etag"):
        raise Failure(f"nginx: index.html {status} {headers}")
    if get("", **{"If-None-Match": headers["etag"]})[0] != 304:
        raise Failure("nginx: an unchanged index.html is not answered 304")
    names = set(re.findall(r"[A-Za-z0-9_-]+\.[0-9a-f]{12}\.[a-z]+", body.decode()))
    wanted = {".wasm": ("application/wasm", "br"), ".data": ("application/octet-stream", "br"),
              ".js": ("javascript", "br"), ".webmanifest": ("application/manifest+json", None)}
    for name in sorted(names):
        extension = os.path.splitext(name)[1]
        if extension not in wanted:
            continue
        status, headers, _ = get(name, **{"Accept-Encoding": "gzip, deflate, br"})
        kind, encoding = wanted[extension]
        if status != 200 or kind not in headers.get("content-type", "") or "immutable" not in \
                headers.get("cache-control", "") or (encoding and headers.get("content-encoding") != encoding):
            raise Failure(f"nginx: {name} {status} {headers}")
    request = urllib.request.Request(origin + INIT_PATH, data=b"language=korean", method="POST")
    with urllib.request.urlopen(request, timeout=10) as response:
        if response.status != 200 or b"event_info" not in response.read():
            raise Failure("nginx: the service is not reached through the page's origin")


PHONE = [
    ("Emulation.setDeviceMetricsOverride", {"width": 844, "height": 390, "deviceScaleFactor": 2, "mobile": True}),
    ("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}),
    ("Network.setCacheDisabled", {"cacheDisabled": True}),
    ("Network.emulateNetworkConditions", {"offline": False, "latency": 40, "downloadThroughput": 10e6 / 8,
                                          "uploadThroughput": 5e6 / 8}),
]
NO_INDEXEDDB = "Object.defineProperty(window, 'indexedDB', {value: undefined, configurable: true});"
# IndexedDB there, but opening it fails (a full disk, a policy).
REFUSING_INDEXEDDB = """
IDBFactory.prototype.open = function () {
  const request = { error: new DOMException("refused by the test", "UnknownError") };
  setTimeout(() => request.onerror && request.onerror.call(request, { preventDefault() {} }));
  return request;
};
"""


def start_service(binary, page_dir):
    service = subprocess.Popen([binary, "--port", "0", "--web", page_dir], stdout=subprocess.PIPE, text=True)
    line = service.stdout.readline()
    if "listening on " not in line:
        service.terminate()
        raise Failure(f"the sample service did not start: {line!r}")
    return service, line.split("listening on ", 1)[1].split()[0]


def autoplay_round(page):
    """A round the page plays by itself (?autoplay=1), sound on from a first touch: the frames' times from
    the launch through the four stages and the ending back to the menu."""
    page.event("the splash scene", ev="scene", to="LogoScene", timeout=60)
    page.tap(60, 590)  # the splash takes no touch; the audio starts
    page.wait_for("the round played by the page",
                  lambda: any(e["ev"] == "log" and "round(s) played" in e.get("text", "") for e in page.trace),
                  timeout=240)
    gave_up = [e["text"] for e in page.trace if e["ev"] == "log" and e.get("text", "").startswith("autoplay:")
               and "timed out" in e["text"]]
    if gave_up:
        raise Failure(f"the page's autoplay gave up: {gave_up}")
    ending = any(e["ev"] == "music" and e.get("op") == "play" and e.get("file") == "sound/end.mp3"
                 for e in page.trace)
    if not ending or scenes(page)[-2:] != ["GameHabitCharacter", "MainScene"]:
        raise Failure(f"the page's round did not end at the menu: scenes {scenes(page)}, ending music {ending}")
    return page.evaluate("Module.habitFrameStats")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web-dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--page")
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "tools", "sample-service"))
    parser.add_argument("--chromium")
    parser.add_argument("--shots")
    parser.add_argument("--figures", help="write the measured figures here (JSON)")
    parser.add_argument("--build", action="store_true")
    args = parser.parse_args()
    page_dir = args.page or os.path.join(args.web_dir, "app", "page")

    chromium = find_chromium(args.chromium)
    if not chromium:
        skip("no Chromium on PATH (scripts/install-deps installs Debian's chromium; or set HABITGAME_CHROMIUM)")
    if args.build:
        if not shutil.which("emcc"):
            skip("no emscripten (scripts/install-deps installs Debian's emscripten)")
        built = subprocess.run([os.path.join(ROOT, "scripts", "web"), "--build-only", "--dir", args.web_dir])
        if built.returncode != 0:
            print("FAILED: scripts/web --build-only")
            return 1
    if not os.path.isfile(os.path.join(page_dir, "index.html")):
        skip(f"no web build in {page_dir} (scripts/web --build-only)")

    shots = args.shots or tempfile.mkdtemp(prefix="habit-web-shots-")
    os.makedirs(shots, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="habit-web-profile-")
    browser = service = None
    started = time.monotonic()
    figures = {}
    try:
        service, origin = start_service(args.service, page_dir)
        url = origin + "/?trace=console&language=ko"
        browser = Browser(chromium, profile)
        page = Page(browser, url)
        try:
            figures["frames"] = first_launch(page, shots, origin)
        finally:
            with open(os.path.join(shots, "first_launch.jsonl"), "w") as f:
                f.writelines(json.dumps(e, ensure_ascii=False) + "\n" for e in page.trace)
        page.close()
        page = Page(browser, url)
        figures["revisit_bytes"], figures["revisit_fetched"] = relaunch(page, shots, origin)
        page.close()

        # Fresh profiles of their own (browser contexts): no IndexedDB; the HTTP cache alone on a revisit.
        context = browser.send("Target.createBrowserContext")["browserContextId"]
        page = Page(browser, url + "&sw=0", context=context, before=NO_INDEXEDDB)
        without_indexeddb(page)
        page.close()
        page = Page(browser, url + "&sw=0", context=context, before=NO_INDEXEDDB)
        page.event("the splash scene", ev="scene", to="LogoScene", timeout=60)
        page.settle(1.0)
        figures["revisit_bytes_http_cache"], fetched = revisit_bytes(page, origin)
        page.close()
        page = Page(browser, url + "&sw=0", context=browser.send("Target.createBrowserContext")["browserContextId"],
                    before=REFUSING_INDEXEDDB)
        without_indexeddb(page)
        page.close()
        page = Page(browser, url + "&sw=0", context=browser.send("Target.createBrowserContext")["browserContextId"],
                    setup=[("Network.setBlockedURLs", {"urls": ["*/habitgame-rest.*.data"]})])
        rest_lost(page, shots)
        page.close()
        context = browser.send("Target.createBrowserContext")["browserContextId"]
        page = Page(browser, url + "&sw=0", context=context, setup=PHONE)
        figures["phone_first_frame_ms"], figures["phone_frames"] = phone(page, shots)
        page.close()
        page = Page(browser, url + "&sw=0&autoplay=1",
                    context=browser.send("Target.createBrowserContext")["browserContextId"])
        figures["round_frames"] = autoplay_round(page)
        page.close()

        nginx, nginx_origin = start_nginx(page_dir, origin, profile)
        if nginx:
            try:
                check_nginx(nginx_origin)
                page = Page(browser, nginx_origin + "/?trace=console&language=ko&sw=0", context=context)
                page.event("the consent scene (through nginx)", ev="scene", to="PrivacyPopupScene", timeout=60)
                page.close()
            finally:
                nginx.terminate()
                nginx.wait()
        else:
            print("NOTE: no nginx (scripts/install-deps installs it): the deployment's configuration is not tried")

        service.terminate()
        service.wait()
        service = None
        page = Page(browser, url)
        offline(page, shots)
        page.close()
        print(f"figures: {json.dumps(figures)}")
        if args.figures:
            with open(args.figures, "w") as f:
                json.dump(figures, f)
        print(f"PASSED in {time.monotonic() - started:.1f} s; screenshots in {shots}")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}\nscreenshots and trace in {shots}")
        return 1
    finally:
        if browser:
            browser.close()
        if service:
            service.terminate()
            service.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
