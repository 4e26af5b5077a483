#!/usr/bin/env python3
"""Puts the browser edition together as one static folder.

make_site.py --extra EXTRA_DIR --wasm WASM_DIR --page PAGE_DIR --icon ICON --out SITE_DIR

EXTRA_DIR is what tools/web_assets made of the game folder the host build
made (its files in packs, the glyphs, the rendered tunes) and what
tools/web_names wrote (names.js, the game's numbers by name for the page's
scripts); WASM_DIR holds valmerio.js and valmerio.wasm; PAGE_DIR the
page's own files. Everything the page loads is named by its content, so a
host may cache it for ever; only index.html, assets.json (the index of the
game's files), app.webmanifest (what a browser installs), sw.js (the
service worker that keeps the site for offline play) and the icons keep
their names.

The game folder comes in three packs: "start" (the files of
backends/web/start_files.txt, what the first frames need), "rest" (the
others) and "bonus" (the bonus pictures, wanted after an episode). Each
tune is there twice: Ogg Opus, and AAC in MP4 for an engine that cannot
decode Opus.
"""
import argparse
import gzip
import hashlib
import json
import pathlib
import shutil
import subprocess


def digest(data):
    return hashlib.sha256(data).hexdigest()[:12]


def gz(data):
    return gzip.compress(data, compresslevel=9, mtime=0)


def put(out, stem, ext, data):
    name = f"{stem}-{digest(data)}{ext}"
    (out / name).write_bytes(data)
    return name


def main():
    ap = argparse.ArgumentParser()
    for a in ("extra", "wasm", "page", "icon", "out"):
        ap.add_argument("--" + a, required=True)
    ap.add_argument("--app-icon", help="a larger icon (256 pixels) for an installed copy; default: --icon")
    ap.add_argument("--bitrate", default="48")
    ap.add_argument("--aac-bitrate", default="64")
    args = ap.parse_args()
    extra, wasm, page, out = (pathlib.Path(getattr(args, a)) for a in ("extra", "wasm", "page", "out"))

    if out.exists():
        shutil.rmtree(out)
    (out / "tunes").mkdir(parents=True)

    def entry(stem, ext, data):
        return {"file": put(out, stem, ext, data), "bytes": len(data)}

    manifest = {
        "start": entry("start", ".pack.gz", gz((extra / "start.pack").read_bytes())),
        "rest": entry("rest", ".pack.gz", gz((extra / "rest.pack").read_bytes())),
        "bonus": entry("bonus", ".pack.gz", gz((extra / "bonus.pack").read_bytes())),
        "glyphsStart": entry("glyphs-start", ".bin.gz", gz((extra / "glyphs_start.bin").read_bytes())),
        "glyphs": entry("glyphs", ".bin.gz", gz((extra / "glyphs.bin").read_bytes())),
        "tunes": {},
    }
    for line in (extra / "tunes.tsv").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        h, name, frames, rate = line.split("\t")
        wav = str(extra / "tunes" / f"{name}.wav")
        opus, aac = out / "tunes" / f"{name}.opus", out / "tunes" / f"{name}.m4a"
        subprocess.run(["opusenc", "--quiet", "--bitrate", args.bitrate, wav, str(opus)], check=True)
        # AAC's encoder delay is in the MP4's edit list, so a decoder starts
        # on the tune's first sample as with Opus.
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", args.aac_bitrate + "k",
                        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", str(aac)], check=True)
        tune = {"name": name, "frames": int(frames), "rate": int(rate)}
        for kind, f in (("opus", opus), ("aac", aac)):
            final = out / "tunes" / f"{name}-{digest(f.read_bytes())}{f.suffix}"
            tune[kind + "Bytes"] = f.stat().st_size
            f.rename(final)
            tune[kind] = final.relative_to(out).as_posix()
        manifest["tunes"][h] = tune

    wasm_bytes = (wasm / "valmerio.wasm").read_bytes()
    # Stored gzipped (the page undoes it): a host that compresses nothing
    # still sends a third of it.
    manifest["wasm"] = entry("valmerio", ".wasm.gz", gz(wasm_bytes))

    # The page's scripts and style, named by content, and index.html naming
    # them; the service worker and the web app manifest keep their names.
    html = (page / "index.html").read_text()
    scripts = []
    for f in sorted(page.iterdir()) + [extra / "names.js"]:
        if f.name == "index.html" or f.suffix not in (".js", ".css", ".webmanifest"):
            continue
        if f.name in ("sw.js", "app.webmanifest"):
            shutil.copyfile(f, out / f.name)
            continue
        name = put(out, f.stem, f.suffix, f.read_bytes())
        scripts.append(name)
        html = html.replace(f'"{f.name}"', f'"{name}"')
    name = put(out, "valmerio", ".js", (wasm / "valmerio.js").read_bytes())
    scripts.append(name)
    html = html.replace('"valmerio.js"', f'"{name}"')
    (out / "index.html").write_text(html)
    shutil.copyfile(args.icon, out / "icon.png")
    shutil.copyfile(args.app_icon or args.icon, out / "icon-256.png")

    # What the service worker keeps for offline play, the tunes apart (the
    # page keeps them in the encoding this browser plays).
    manifest["keep"] = ["./", "assets.json", "app.webmanifest", "icon.png", "icon-256.png"] + scripts + [
        manifest[k]["file"] for k in ("wasm", "start", "rest", "bonus", "glyphsStart", "glyphs")]
    (out / "assets.json").write_text(json.dumps(manifest, indent=1))

    total = sum(f.stat().st_size for f in out.rglob("*") if f.is_file())
    print(f"make_site: {out} ({total / 1e6:.1f} MB, {len(manifest['tunes'])} tunes)")


if __name__ == "__main__":
    main()
