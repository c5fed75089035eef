// The page's offline cache. It keeps this build's files (their names carry their content), so a revisit
// starts from here and the page opens with a flaky connection or none. The page itself (index.html) is
// asked of the network first, so a new deployment is seen at once; when the network fails or is slower
// than PAGE_WAIT_MS the cached page is used. The game's service (start-up exchange, pictures, reports) is
// never answered from here: offline, the game shows its network notice, as on a phone.
"use strict";
const VERSION = "@version@";
const CACHE = "habitgame-" + VERSION;
const FILES = @files@;
const PAGE_WAIT_MS = 3000;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

// Caches of earlier builds go once this one is in charge.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((key) => key.startsWith("habitgame-") && key !== CACHE).map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

function pageFromNetwork(request) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("slow network")), PAGE_WAIT_MS);
    fetch(request).then((response) => {
      clearTimeout(timer);
      response.ok ? resolve(response) : reject(new Error("status " + response.status));
    }, (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (request.mode === "navigate" || name === "" || name === "index.html") {
    event.respondWith(pageFromNetwork(request).then((response) => {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put("./", copy));
      return response;
    }).catch(() => caches.match("./", { cacheName: CACHE }).then((cached) => cached || fetch(request))));
    return;
  }
  if (FILES.includes(name)) {
    event.respondWith(caches.match(name, { cacheName: CACHE }).then((cached) => cached || fetch(request)));
  }
});
