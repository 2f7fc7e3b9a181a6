// Keeps the site's files for visits without a network. The files are kept
// and served as one set, named after the build they come from: the program's
// .js never meets a .wasm of another build. A new set is fetched whole when
// the site changes, and used once no page of the old one is open.
"use strict";

const version = "@VERSION@";
const files = ["./", "index.html", "page.js", "crt.js", "ormit-demo.js", "ormit-demo.wasm", "icon.png", "icon-128.png",
  "manifest.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(version).then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: "reload" })))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name !== version).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page's own address with its parameters is the page.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  event.respondWith(
    caches.open(version)
      .then((cache) => cache.match(request, { ignoreSearch: request.mode === "navigate" }))
      .then((kept) => kept ?? fetch(request)));
});
