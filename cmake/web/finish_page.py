#!/usr/bin/env python3
"""Puts the browser build's page together, ready to deploy (the web build runs it after linking).

- The game's files go into two data packages: "start" (what the splash needs, so the first frame comes
  early on a slow link) and "rest" (everything else, fetched while the splash shows).
- Every file but index.html and sw.js gets its content hash in its name (habitgame.0123456789ab.wasm), so
  it can be served as immutable and a new deployment never mixes with an old cache; index.html learns the
  names (Module.locateFile), sw.js the list to keep offline.
- The program, its data and scripts are compressed once here (<file>.gz, and <file>.br when Debian's
  brotli is there) for servers that send precompressed files (the sample service, nginx).
Files of an earlier build that the new page no longer names are removed from the output folder.

Usage: finish_page.py --program DIR --assets DIR --web DIR --icons DIR --packager FILE_PACKAGER --out DIR
                      --start FILE [FILE ...]   (paths below the asset root)
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Left out of the data packages: the sample service's own data, the page's icons.
NOT_PACKAGED = ("sample-service/", "web/")
COMPRESSED = (".wasm", ".data", ".js")


def content_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:12]}{ext}"


def package(packager, assets, files, name, work):
    """Runs emscripten's file packager on `files` (below `assets`, mounted at /assets); returns the bytes of
    <name>.data and <name>.js."""
    data, js = os.path.join(work, name + ".data"), os.path.join(work, name + ".js")
    args = [sys.executable, packager, data, "--no-node", f"--js-output={js}", "--preload"]
    args += [f"{os.path.join(assets, f)}@/assets/{f}" for f in files]
    # Its reminder to build with FORCE_FILESYSTEM (done) is only shown when packaging fails.
    run = subprocess.run(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit(f"finish_page: packaging {name} failed:\n{run.stderr}")
    with open(data, "rb") as f_data, open(js, "rb") as f_js:
        return f_data.read(), f_js.read()


def compress(path):
    """<path>.gz and <path>.br beside it, unless already there (the name carries the content)."""
    if not os.path.exists(path + ".gz"):
        with open(path, "rb") as src, open(path + ".gz.tmp", "wb") as raw:
            with gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=9, mtime=0) as out:
                shutil.copyfileobj(src, out)
        os.replace(path + ".gz.tmp", path + ".gz")
    brotli = shutil.which("brotli")
    if brotli and not os.path.exists(path + ".br"):
        subprocess.run([brotli, "-q", "11", "-f", "-o", path + ".br.tmp", path], check=True)
        os.replace(path + ".br.tmp", path + ".br")


def write_if_changed(path, data):
    """Unchanged files keep their time, so their validators (ETag, Last-Modified) stay the same."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--program", "--assets", "--web", "--icons", "--packager", "--out"):
        parser.add_argument(flag, required=True)
    parser.add_argument("--start", nargs="+", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    everything = []
    for dirpath, dirnames, filenames in os.walk(args.assets):
        dirnames.sort()
        for filename in sorted(filenames):
            rel = os.path.relpath(os.path.join(dirpath, filename), args.assets).replace(os.sep, "/")
            if not rel.startswith(NOT_PACKAGED):
                everything.append(rel)
    missing = [f for f in args.start if f not in everything]
    if missing:
        sys.exit(f"finish_page: the start package names files that are not assets: {missing}")
    rest = [f for f in everything if f not in args.start]

    files = {}  # build name -> bytes
    with tempfile.TemporaryDirectory() as work:
        files["habitgame-start.data"], files["habitgame-start.js"] = package(
            args.packager, args.assets, args.start, "habitgame-start", work)
        files["habitgame-rest.data"], files["habitgame-rest.js"] = package(
            args.packager, args.assets, rest, "habitgame-rest", work)
    for name in ("habitgame.js", "habitgame.wasm"):
        with open(os.path.join(args.program, name), "rb") as f:
            files[name] = f.read()
    for name in sorted(os.listdir(args.icons)):
        with open(os.path.join(args.icons, name), "rb") as f:
            files[name] = f.read()

    names = {name: content_name(name, data) for name, data in files.items()}
    with open(os.path.join(args.web, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = f.read()
    for name, hashed in names.items():
        manifest = manifest.replace(f"@{name}@", hashed)
    files["manifest.webmanifest"] = manifest.encode()
    names["manifest.webmanifest"] = content_name("manifest.webmanifest", files["manifest.webmanifest"])

    keep = {"index.html", "sw.js", "favicon.ico"}
    for name, hashed in names.items():
        path = os.path.join(args.out, hashed)
        if not os.path.exists(path):
            with open(path + ".tmp", "wb") as f:
                f.write(files[name])
            os.replace(path + ".tmp", path)
        keep.add(hashed)
        if hashed.endswith(COMPRESSED):
            compress(path)
            keep.update({hashed + ".gz", hashed + ".br"})
    # Browsers and tools also ask for /favicon.ico itself.
    write_if_changed(os.path.join(args.out, "favicon.ico"), files["favicon.ico"])

    with open(os.path.join(args.web, "index.html"), encoding="utf-8") as f:
        index = f.read()
    index = index.replace("@files@", json.dumps(names, sort_keys=True))
    for name, hashed in names.items():
        index = index.replace(f"@{name}@", hashed)
    left = re.findall(r"@[A-Za-z0-9._-]+@", index)
    if left:
        sys.exit(f"finish_page: index.html names files the page does not have: {left}")
    with open(os.path.join(args.web, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    cached = ["./"] + sorted(names.values())
    version = hashlib.sha256((index + "".join(cached)).encode()).hexdigest()[:12]
    worker = worker.replace("@version@", version).replace("@files@", json.dumps(cached, indent=1))
    for name, text in (("index.html", index), ("sw.js", worker)):
        write_if_changed(os.path.join(args.out, name), text.encode())

    for name in os.listdir(args.out):
        if name not in keep:
            os.remove(os.path.join(args.out, name))
    print(f"finish_page: {len(names)} files in {args.out} (version {version})")


if __name__ == "__main__":
    main()
