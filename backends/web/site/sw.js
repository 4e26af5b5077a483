'use strict';
// The service worker: keeps the site's files so that the game starts and
// plays without a network. Every file the page loads is named by its
// content, so a new build is a new set of names: those are answered from
// the keep at once, and fetched (and kept) when not there. The few files
// that keep their names (index.html, assets.json) are asked of the network
// first, so that a new version shows itself on the next visit, and answered
// from the keep when the network does not answer. A game in progress goes
// on with the files of its own version: the files of an older build go only
// when no other tab of the site is open.
//
// The page tells the worker what to keep ({keep: [urls]} after its start:
// the whole site in the tune encoding this browser plays).
const KEEP = 'valmerio-site';
const NAMED = /-[0-9a-f]{12}\.[a-z0-9.]+$/;   // content-named files
const NETWORK_WAIT_MS = 4000;                  // a network that does not answer by then is no network

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

function scopePath(url) { return new URL(url, self.registration.scope).href; }

async function fromNetworkFirst(request) {
  const keep = await caches.open(KEEP);
  try {
    const answer = await Promise.race([
      fetch(request, { cache: 'no-cache' }),
      new Promise((_, reject) => setTimeout(() => reject(new Error('no answer')), NETWORK_WAIT_MS)),
    ]);
    if (answer.ok) {
      await keep.put(request.url.replace(/[?#].*$/, ''), answer.clone());
      return answer;
    }
    const kept = await keep.match(request, { ignoreSearch: true });
    return kept || answer;
  } catch (e) {
    const kept = await keep.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw e;
  }
}

async function fromKeepFirst(request) {
  const keep = await caches.open(KEEP);
  const kept = await keep.match(request, { ignoreSearch: true });
  if (kept) return kept;
  const answer = await fetch(request);
  if (answer.ok && answer.status === 200) keep.put(request, answer.clone()).catch(() => {});
  return answer;
}

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  const path = new URL(request.url).pathname;
  if (request.mode === 'navigate' || !NAMED.test(path)) e.respondWith(fromNetworkFirst(request));
  else e.respondWith(fromKeepFirst(request));
});

// {keep: [urls]}: kept now (what is already kept is not fetched again);
// then, when this is the only tab, whatever an older build left goes.
self.addEventListener('message', (e) => {
  const urls = e.data && Array.isArray(e.data.keep) ? e.data.keep.map(scopePath) : null;
  if (!urls) return;
  const source = e.source;
  e.waitUntil((async () => {
    const keep = await caches.open(KEEP);
    let failed = 0;
    for (const url of urls) {
      if (await keep.match(url)) continue;
      try {
        const answer = await fetch(url, { cache: 'no-cache' });
        if (answer.ok) await keep.put(url, answer); else failed++;
      } catch (err) { failed++; }
    }
    const tabs = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (tabs.length <= 1 && failed === 0) {
      const wanted = new Set(urls);
      for (const request of await keep.keys()) {
        const url = request.url.replace(/[?#].*$/, '');
        if (!wanted.has(url) && NAMED.test(new URL(url).pathname)) await keep.delete(request);
      }
    }
    if (source) source.postMessage({ kept: urls.length - failed, failed });
  })());
});
