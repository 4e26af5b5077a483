#!/usr/bin/env python3
"""Puts the browser edition together as one static folder.

make_site.py --game GAME_DIR --extra EXTRA_DIR --wasm WASM_DIR --page PAGE_DIR --icon ICON --out SITE_DIR

GAME_DIR is the game folder the host build made (pictures, font, tunes,
sounds); EXTRA_DIR what tools/web_assets made from it (glyphs, rendered
tunes); WASM_DIR holds valmerio.js and valmerio.wasm; PAGE_DIR the page's
own files. Everything the page loads is named by its content, so a host
may cache it for ever; only index.html and manifest.json are looked at
anew on each visit.
"""
import argparse
import gzip
import hashlib
import json
import pathlib
import shutil
import struct
import subprocess
import sys


def digest(data):
    return hashlib.sha256(data).hexdigest()[:12]


def pack(files):
    """VMPK, a count, then each file's path length, path, size and bytes."""
    out = [b"VMPK", struct.pack("<I", len(files))]
    for path, data in files:
        p = path.encode()
        out += [struct.pack("<I", len(p)), p, struct.pack("<I", len(data)), data]
    return b"".join(out)


def gz(data):
    return gzip.compress(data, compresslevel=9, mtime=0)


def put(out, stem, ext, data):
    name = f"{stem}-{digest(data)}{ext}"
    (out / name).write_bytes(data)
    return name


def main():
    ap = argparse.ArgumentParser()
    for a in ("game", "extra", "wasm", "page", "icon", "out"):
        ap.add_argument("--" + a, required=True)
    ap.add_argument("--bitrate", default="48")
    args = ap.parse_args()
    game, extra, wasm, page, out = (pathlib.Path(getattr(args, a)) for a in ("game", "extra", "wasm", "page", "out"))

    if out.exists():
        shutil.rmtree(out)
    (out / "tunes").mkdir(parents=True)

    core, bonus = [], []
    for f in sorted(game.rglob("*")):
        rel = f.relative_to(game).as_posix()
        if not f.is_file() or "/" not in rel:
            continue  # the desktop program and the player's files are not the site's
        if rel.startswith("midi/rendered/"):
            continue  # the window's renders: the page plays the same tunes as its own Opus files
        (bonus if rel.startswith("graphic/omake/") else core).append((rel, f.read_bytes()))
    if not core or not bonus:
        sys.exit(f"make_site: {game} holds no game folder (build the assets first)")

    manifest = {
        "core": put(out, "core", ".pack.gz", gz(pack(core))),
        "bonus": put(out, "bonus", ".pack.gz", gz(pack(bonus))),
        "glyphs": put(out, "glyphs", ".bin.gz", gz((extra / "glyphs.bin").read_bytes())),
        "tunes": {},
    }
    for line in (extra / "tunes.tsv").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        h, name, frames, rate = line.split("\t")
        opus = out / "tunes" / f"{name}.opus"
        subprocess.run(["opusenc", "--quiet", "--bitrate", args.bitrate, str(extra / "tunes" / f"{name}.wav"), str(opus)],
                       check=True)
        data = opus.read_bytes()
        final = f"{name}-{digest(data)}"
        opus.rename(out / "tunes" / f"{final}.opus")
        manifest["tunes"][h] = {"file": final, "frames": int(frames), "rate": int(rate)}

    wasm_bytes = (wasm / "valmerio.wasm").read_bytes()
    manifest["wasm"] = put(out, "valmerio", ".wasm", wasm_bytes)
    (out / "manifest.json").write_text(json.dumps(manifest, indent=1))

    # The page's scripts and style, named by content, and index.html naming them.
    html = (page / "index.html").read_text()
    for f in sorted(page.iterdir()):
        if f.name == "index.html" or f.suffix not in (".js", ".css"):
            continue
        name = put(out, f.stem, f.suffix, f.read_bytes())
        html = html.replace(f'"{f.name}"', f'"{name}"')
    name = put(out, "valmerio", ".js", (wasm / "valmerio.js").read_bytes())
    html = html.replace('"valmerio.js"', f'"{name}"')
    (out / "index.html").write_text(html)
    shutil.copyfile(args.icon, out / "icon.png")

    total = sum(f.stat().st_size for f in out.rglob("*") if f.is_file())
    print(f"make_site: {out} ({total / 1e6:.1f} MB, {len(manifest['tunes'])} tunes)")


if __name__ == "__main__":
    main()
