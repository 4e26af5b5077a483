'use strict';
// The player's files (D_System, fontcfg.txt) in IndexedDB, one record a
// file. Each write puts the whole file in one transaction, so what is
// stored is the old file or the new one, never a mix. Where the browser
// gives no storage (a private window, storage blocked, the quota) the game
// keeps its files for this visit only, and the page says so once.
class PlayerStorage {
  constructor(name, onTrouble) {
    this.name = name;
    this.db = null;
    this.onTrouble = onTrouble;   // (why) => void, told once
    this.told = false;
    this.pending = 0;
    this.idle = [];
  }

  trouble(why) {
    if (this.told) return;
    this.told = true;
    this.onTrouble(why);
  }

  // Opens the database and reads every stored file: Map name -> Uint8Array.
  async open() {
    const files = new Map();
    try {
      if (!window.indexedDB) throw new Error('no IndexedDB in this browser');
      this.db = await new Promise((resolve, reject) => {
        const req = indexedDB.open(this.name, 1);
        req.onupgradeneeded = () => req.result.createObjectStore('files');
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error || new Error('refused'));
        req.onblocked = () => reject(new Error('blocked by another tab'));
      });
      await new Promise((resolve, reject) => {
        const tx = this.db.transaction('files', 'readonly');
        const req = tx.objectStore('files').openCursor();
        req.onsuccess = () => {
          const c = req.result;
          if (!c) return;
          if (c.value instanceof Uint8Array) files.set(String(c.key), c.value);
          c.continue();
        };
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
      });
    } catch (e) {
      this.db = null;
      this.trouble(e && e.message ? e.message : String(e));
    }
    return files;
  }

  transact(mode, work) {
    if (!this.db) return false;
    this.pending++;
    try {
      const tx = this.db.transaction('files', mode);
      work(tx.objectStore('files'));
      // A failed request reports an error and then the abort: counted once.
      let finished = false;
      const done = () => {
        if (finished) return;
        finished = true;
        if (--this.pending === 0) this.idle.splice(0).forEach(f => f());
      };
      tx.oncomplete = done;
      tx.onabort = tx.onerror = () => { done(); this.trouble((tx.error && tx.error.message) || 'a write was refused'); };
      return true;
    } catch (e) {
      if (--this.pending === 0) this.idle.splice(0).forEach(f => f());
      this.trouble(e.message);
      return false;
    }
  }

  // Asks that the files are not evicted when the disk runs low (after the
  // player's first gesture: a browser may ask the player about it).
  keep() {
    if (this.db && navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  }

  put(name, bytes) { return this.transact('readwrite', s => s.put(bytes, name)); }
  erase(name) { this.transact('readwrite', s => s.delete(name)); }
  // Resolves when every write so far has reached the database.
  settled() { return this.pending === 0 ? Promise.resolve() : new Promise(r => this.idle.push(r)); }
}
