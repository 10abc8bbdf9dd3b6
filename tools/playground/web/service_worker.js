// Keeps the page's files, so that it opens, compiles and runs offline after its
// first visit. Each file is fetched from the network when it can be, so a
// new build is seen at once, and taken from the cache when it cannot.
// Requests to the server's API are never kept, nor any asked for with no
// cache (the page's look at whether its server is there).

const CACHE = "onepass-site-3";
const SITE_FILES = [
  "./", "index.html", "style.css", "favicon.svg", "app.js", "compile_stepper.js", "onepass_api.js", "codemirror.js",
  "source_editor.js", "listing_view.js", "editor_marks.js", "editor_styles.js",
  "onepass_worker.js", "compile_in_page.js", "run_in_page.js", "wasi_command.js", "examples.json",
  "wasm/compile_reply.wasm", "wasm/progcomp_trace.wasm", "wasm/spacedcomp_trace.wasm", "wasm/barecomp_trace.wasm",
  "wasm/run_reply.wasm",
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SITE_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  const inSite = url.origin === location.origin && url.pathname.startsWith(new URL("./", location.href).pathname);
  const uncached = event.request.cache === "no-store";
  if (event.request.method !== "GET" || !inSite || url.pathname.includes("/api/") || uncached) return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const kept = response.clone();
      caches.open(CACHE).then((cache) => cache.put(event.request, kept));
    }
    return response;
  }).catch(() => caches.match(event.request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
